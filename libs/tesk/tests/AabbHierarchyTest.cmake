# A tree that grows out of bounds shows as a build that never ends; fail it
# before the default limit. The two brute-force comparisons take close to two
# minutes under the sanitizers on a busy machine: the limit leaves them four
# times that.
set(TEST_TIMEOUT 480)
