set(TEST_LIBS kbr_testing orvo_assets)
set(TEST_LABELS gl)
# The burst of 160 000 messages from eight threads takes minutes under ThreadSanitizer.
set(TEST_TIMEOUT 1200)
