# Fixture files in every storage mode are written with the PLY library itself.
set(TEST_LIBS ply)
# Keeps helpers of its own whose names other test files also use: compiled alone, not in a unity batch.
set(TEST_OWN_UNIT ON)
