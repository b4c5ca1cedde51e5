# The conversions hand back PCL clouds and the import takes Assimp records.
find_package(PCL 1.13 REQUIRED COMPONENTS common)
find_package(assimp REQUIRED)
set(TEST_LIBS pcl_common assimp::assimp)
