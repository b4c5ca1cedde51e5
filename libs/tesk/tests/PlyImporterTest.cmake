# Fixture files in every storage mode are written with the PLY library itself.
set(TEST_LIBS ply)
