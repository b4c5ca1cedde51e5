// The viewer's argument vector comes from whoever starts it. The input is the
// arguments separated by zero bytes (after the program path); every argument
// must land as an option name, an option value or a positional argument, and
// the option query must agree with the option map.
#include <OrvoViewer/CommandLine.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Leading white space and dashes: one or two of them make an option.
size_t LeadingCount(const std::string& argument)
{
    const size_t first = argument.find_first_not_of(std::string(" \t\n\r\f\v-"));
    return first == std::string::npos ? argument.size() : first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments = {"OrvoViewer"};
    std::string current;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current.push_back(static_cast<char>(data[i]));
    }
    if (size > 0)
        arguments.push_back(current);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const CommandLine line(static_cast<int>(arguments.size()), argv.data());

    // Walk the arguments again, from the other side: a value belongs to the
    // nearest option before it, unless that option is unnamed or given again
    // later (which empties it); otherwise it is positional.
    std::vector<std::string> positional;
    size_t optionArguments = 0;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        const size_t leading = LeadingCount(argument);
        if (leading == 1 || leading == 2)
        {
            ++optionArguments;
            const std::string name = argument.substr(leading);
            if (!line.options.count(name) || !line.HasOption(name) || !line.HasOption("--" + name))
                std::abort();
            continue;
        }
        size_t owner = 0;
        for (size_t j = i - 1; j >= 1 && owner == 0; --j)
        {
            const size_t count = LeadingCount(arguments[j]);
            if (count == 1 || count == 2)
                owner = j;
        }
        const std::string name = owner ? arguments[owner].substr(LeadingCount(arguments[owner])) : std::string();
        if (name.empty())
        {
            positional.push_back(argument);
            continue;
        }
        bool givenAgain = false;
        for (size_t j = i + 1; j < arguments.size() && !givenAgain; ++j)
        {
            const size_t count = LeadingCount(arguments[j]);
            givenAgain = (count == 1 || count == 2) && arguments[j].substr(count) == name;
        }
        // The value's place in its list: the values between the option and it.
        const std::vector<std::string>& values = line.options.at(name);
        if (givenAgain)
            continue;
        const size_t index = i - owner - 1;
        if (index >= values.size() || values[index] != argument)
            std::abort();
    }
    if (line.positional != positional)
        std::abort();
    if (line.options.size() > optionArguments)
        std::abort();

    // Every key answers with and without leading dashes; each argument as a
    // query agrees with the map once its dashes are gone.
    for (const auto& [name, values] : line.options)
        if (!line.HasOption(name) || !line.HasOption("-" + name) || !line.HasOption("---" + name))
            std::abort();
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const std::string& query = arguments[i];
        const size_t first = query.find_first_not_of('-');
        const std::string key = first == std::string::npos ? std::string() : query.substr(first);
        if (line.HasOption(query) != (line.options.count(key) != 0))
            std::abort();
    }
    return 0;
}
