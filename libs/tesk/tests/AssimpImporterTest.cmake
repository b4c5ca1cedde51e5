# The tests read the written files back with Assimp itself and build Assimp
# records to hand to the conversions.
find_package(assimp REQUIRED)
set(TEST_LIBS assimp::assimp)
