# The input latency case sends key events through a second Xlib connection.
find_package(X11 REQUIRED)
set(BENCH_LIBS orvo kbr glfw glbinding::glbinding orvo_assets X11::X11)
