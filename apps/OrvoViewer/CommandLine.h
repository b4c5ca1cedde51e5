#pragma once

#include <map>
#include <string>
#include <vector>

// The viewer's argument vector split into options (one or two leading dashes or
// blanks) with the values that follow each, and positional arguments. Built once
// by main; a plain value, read directly.
class CommandLine
{
public:
    // argv[0], the program path, is skipped.
    CommandLine(int argc, char** argv);

    // Leading dashes of the query are ignored, so "--name" and "name" agree.
    bool HasOption(std::string name) const;

    // Ordered by name, byte-wise. An option given again starts with no values.
    std::map<std::string, std::vector<std::string>> options;
    std::vector<std::string> positional;
};
