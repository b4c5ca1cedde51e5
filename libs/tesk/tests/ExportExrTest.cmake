# The written images are read back through OpenCV.
find_package(OpenCV REQUIRED COMPONENTS core imgcodecs)
set(TEST_LIBS opencv_core opencv_imgcodecs)
