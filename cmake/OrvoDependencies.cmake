# Every dependency comes from a Debian package. Found once here so the
# libraries only name imported targets.
find_package(Threads REQUIRED)
find_package(glm REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(PkgConfig REQUIRED)
# The scanner client library (quren_api): Boost's compiled parts that its
# subsystems use, and jsoncpp for the command protocol. Both are linked
# PRIVATE to the shared library, so their headers never reach its users.
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem thread serialization)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
# The framework's look document. Linked PRIVATE to orvo: no header of the
# framework names it.
pkg_check_modules(JANSSON REQUIRED IMPORTED_TARGET jansson)
# The OpenGL wrapper: windows and contexts from GLFW, GL functions through glbinding.
find_package(glfw3 3.3 REQUIRED)
find_package(glbinding REQUIRED)
