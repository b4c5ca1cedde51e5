# A tree that grows out of bounds shows as a build that never ends; fail it
# well before the default limit.
set(TEST_TIMEOUT 180)
