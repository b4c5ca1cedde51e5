# Keeps helpers of its own whose names other test files also use: compiled alone, not in a unity batch.
set(TEST_OWN_UNIT ON)
