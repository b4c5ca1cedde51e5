#include <OrvoViewer/CommandLine.h>

namespace {

// White space first, then the dash: leading characters of this set, mixed in
// any order, decide whether an argument is an option.
const char* const STRIP_SET = " \t\n\r\f\v-";

} // namespace

CommandLine::CommandLine(int argc, char** argv)
{
    std::string current;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const size_t first = argument.find_first_not_of(STRIP_SET);
        const size_t leading = first == std::string::npos ? argument.size() : first;
        if (leading == 1 || leading == 2)
        {
            current = argument.substr(leading);
            options[current].clear();
        }
        // Three or more leading characters make a value, so a path such as
        // "---file" can still be opened; it is kept as given.
        else if (current.empty())
            positional.push_back(argument);
        else
            options[current].push_back(argument);
    }
}

bool CommandLine::HasOption(std::string name) const
{
    const size_t first = name.find_first_not_of('-');
    name.erase(0, first == std::string::npos ? name.size() : first);
    return options.count(name) != 0;
}
