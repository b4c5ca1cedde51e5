// Linked into every fuzz target, libFuzzer's and the corpus replay alike.
// Undefined behaviour stops the run like a crash, so that it is kept as a
// finding instead of scrolling past; the suppressions name only third-party
// headers whose reports are known and harmless. Called before the runtime is
// set up, hence a literal. An environment's UBSAN_OPTIONS still wins.
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" ORVO_SOURCE_DIR "/scripts/ubsan.supp";
}
