// Commands about the service itself.
#include "SimCommands.h"

namespace {

const char* const kServiceVersion = "1.11.1-sim";

sim::CommandRegistration version("GetQurenControlVersion", [](const sim::CommandContext&) {
    return sim::CommandAnswer{sim::Answer(kServiceVersion)};
});

sim::CommandRegistration minimize("MinimizeQurenControl", [](const sim::CommandContext&) {
    return sim::CommandAnswer{sim::Answer(true)};
});

} // namespace

namespace {

// For tests: answers with the request's parameters as the value, so that
// each caller can tell its own answer.
sim::CommandRegistration echo("Echo", [](const sim::CommandContext& context) {
    const auto params = context.request.find("params");
    return sim::CommandAnswer{sim::Answer(params == context.request.end() ? nlohmann::json() : *params)};
});

} // namespace
