# The real-input case opens a window in a private X server and drives it with xdotool.
set(TEST_LIBS kbr_testing)
set(TEST_LABELS gl)
