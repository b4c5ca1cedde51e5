# A tree that grows out of bounds shows as a build that never ends, which this
# limit still ends. The two brute-force comparisons took up to 200 s each under
# the sanitizers beside sixteen other tests on two busy cores: the limit leaves
# them four times that.
set(TEST_TIMEOUT 900)
