# OpenCV's projectPoints is the independent oracle of the pinhole projection.
find_package(OpenCV REQUIRED COMPONENTS core calib3d)
set(TEST_LIBS opencv_core opencv_calib3d)
