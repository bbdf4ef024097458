/*
 * Replaces the folders among a run's images with the sprite files found below them.
 * with_folders_walked takes the images in the order given and has walk_folder descend into each
 * folder, depth first, adding to one shared FoundImages. The options receive the two finished
 * lists only after the whole walk.
 */
#include "driver/image_folders.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fatal/fatal.hpp"
#include "platform/platform.hpp"

namespace spritegif {

namespace {

// Keep these in lower case: only the file name's characters are lowered before comparing, so a
// capital here would never match.
constexpr std::array<std::string_view, 3> sprite_extensions = {".cel", ".cow", ".cl2"};

char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_sprite_file_name(std::string_view name) {
    return std::any_of(sprite_extensions.begin(), sprite_extensions.end(), [&](std::string_view extension) {
        // The size test comes first because stepping back from the end of a shorter name would
        // leave the string.
        return name.size() >= extension.size() &&
               std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                          [](char wanted, char given) { return wanted == lower_case(given); });
    });
}

// "a" and "b" give "a/b"; a folder that ends in a separator (or a Windows drive's ":") takes
// none more.
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (path_separators().find(folder.back()) != std::string_view::npos) return folder + name;
    return folder + "/" + name;
}

// Entry k of both lists belongs to the same image, so every push to one needs a push to the other.
struct FoundImages {
    std::vector<std::string> images;
    std::vector<std::string> subfolders;
};

// folder is the path to read, subfolder the same place relative to the folder named. Walking "art"
// finds "art/npc/a.cel" with subfolder "npc", and "art/b.cel" with an empty one.
void walk_folder(const std::string& folder, const std::string& subfolder, FoundImages& found) {
    SystemResult<std::vector<FolderEntry>> listed = list_folder(folder);
    if (!listed) fail("can't read folder %s: %s\n", folder.c_str(), listed.reason().c_str());
    std::vector<FolderEntry>& entries = *listed;
    // Files and folders are sorted together, so folder "b" is walked between "a.cel" and "c.cel".
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : entries) {
        const std::string path = joined(folder, entry.name);
        if (entry.kind == FolderEntry::Kind::folder) {
            walk_folder(path, subfolder.empty() ? entry.name : subfolder + "/" + entry.name, found);
        } else if (entry.kind == FolderEntry::Kind::file && is_sprite_file_name(entry.name)) {
            found.images.push_back(path);
            found.subfolders.push_back(subfolder);
        }
    }
}

}  // namespace

Options with_folders_walked(Options options) {
    if (!options.recursive) return options;
    FoundImages found;
    std::string folders;  // the folders named, for the line that finds nothing in them
    for (const std::string& image : options.images) {
        // An image named directly is kept whatever its extension.
        if (!is_folder(image)) {
            found.images.push_back(image);
            found.subfolders.emplace_back();
            continue;
        }
        walk_folder(image, "", found);
        folders += (folders.empty() ? "" : ", ") + image;
    }
    // One image named directly is enough to pass, even if every folder was empty.
    if (found.images.empty()) fail("no .cel, .cow or .cl2 file in %s\n", folders.c_str());
    options.images = std::move(found.images);
    options.output_subfolders = std::move(found.subfolders);
    return options;
}

}  // namespace spritegif
