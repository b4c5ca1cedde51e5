/*
 * Returns the names of the entries in one folder that are not directories and whose names end with
 * the given text, sorted and without duplicates. A folder that cannot be opened or read gives a
 * warning and an empty list.
 */
#include <orvo/modules/ListFilesWithExtension.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orvo::modules {

namespace {

bool EndsWith(const std::string& text, const std::string& ending)
{
    // The size check comes first so the subtraction cannot wrap; an empty ending matches every
    // name.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace

std::vector<std::string> ListFilesWithExtension(const std::string& directory, const std::string& ending)
{
    std::string folder = directory;
    // Trailing separators are stripped and exactly one '/' is added: "data\\" and "data//" both
    // become "data/".
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    folder += '/';

    // The error_code forms: a folder that vanishes or cannot be read is a
    // warning and an empty (or shorter) list, never an exception.
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code typeError;
        // typeError is not checked, so an entry whose type cannot be read counts as not a
        // directory and is kept.
        if (entry->is_directory(typeError))
            continue;
        std::string name = entry->path().filename().string();
        if (EndsWith(name, ending))
            names.push_back(std::move(name));
    }
    // If an error occurs while iterating, the names found before it are discarded as well.
    if (error) {
        ulog::Warn("Cannot list the folder \"" + folder + "\": " + error.message(),
                   "orvo::modules::ListFilesWithExtension");
        return {};
    }
    // std::unique only removes adjacent duplicates, so the list has to be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace orvo::modules
