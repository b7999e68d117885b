// Names DOS can hold: the 8.3 rule, short names, and the check of all the
// stored paths of an archive together.
#include "dos_names.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <set>

namespace zuv {

namespace {

// Besides '.', which separates the extension, the characters DOS refuses
// in a name; every byte below 0x20 and DEL as well.
const char NOT_IN_NAMES[] = " \"*+,/:;<=>?[\\]|";

// The dot passes this test, so callers deal with it themselves. Bytes from 0x80 up pass as well:
// they are letters or signs of the code page, and which ones makes no difference here.
bool allowed_in_name(unsigned char c) { return c >= 0x20 && c != 0x7F && !strchr(NOT_IN_NAMES, c) && c != 0; }

// With or without an extension these names open a device, not a file.
const char *const DEVICE_NAMES[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                    "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

// Bytes outside a to z stay as they are, which is enough for comparing with the plain ASCII device
// names.
std::string ascii_upper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return text;
}

std::string character_named(unsigned char c) {
    char text[48];
    if (c == ' ') return "a space";
    if (c < 0x20 || c == 0x7F) snprintf(text, sizeof text, "the control character 0x%02X", c);
    else snprintf(text, sizeof text, "'%c'", c);
    return text;
}

// One component of a stored path, as the check sees it.
struct Node {
    // Siblings are told apart by this exact spelling, so "Readme" and "README" are two nodes until
    // their converted keys are compared.
    std::string original;  // as given, UTF-8
    int parent = -1;
    PageText converted;
    // Worded to follow the quoted name in a message. For a duplicate it ends in "as " and is
    // completed with the holder's path.
    std::string fault;     // why DOS cannot hold it; empty when it can
    int holder = -1;       // the sibling whose name it would be, for a fault of that kind
    int request = -1;      // the request to name in messages: one ending here if any
    bool ends_here = false;
    // Stays empty for a refused component unless short names are being given out.
    std::string stored;
    bool renamed = false;
};

}  // namespace

// Returns a phrase to put after the name, or an empty string when the name is fine. Lengths count
// bytes, so the name must already be in the code page.
std::string dos_name_fault(const std::string &component) {
    if (component.empty()) return "is empty";
    for (unsigned char c : component)
        if (c != '.' && !allowed_in_name(c)) return "contains " + character_named(c) + ", which DOS does not allow in names";
    size_t dot = component.find('.');
    if (dot != std::string::npos && component.find('.', dot + 1) != std::string::npos) return "has a second dot";
    size_t base = dot == std::string::npos ? component.size() : dot;
    size_t extension = dot == std::string::npos ? 0 : component.size() - dot - 1;
    // A dot needs something on both sides: "README." fails with an extension of 0, and ".TXT" with
    // a base of 0.
    if (base < 1 || base > 8 || (dot != std::string::npos && (extension < 1 || extension > 3)))
        return "is not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more)";
    // The base alone decides, so "CON.TXT" is refused just like "CON".
    std::string device = ascii_upper(component.substr(0, base));
    for (const char *name : DEVICE_NAMES)
        if (device == name) return "is the DOS device name " + device;
    return "";
}

// With number 1, "LONGFILENAME.HTML" becomes "LONGFI~1.HTM"; with number 10 the longer tail leaves
// room for five characters, "LONGF~10.HTM". The tail is put on short bases too, so "CON" turns
// into "CON~1" and no longer names a device.
std::string short_name(const std::string &component, unsigned number) {
    // Leading dots go first, or ".profile" would be taken for an empty base with an extension. A
    // name made of dots alone leaves an empty base and becomes "~1".
    size_t start = component.find_first_not_of('.');
    std::string name = start == std::string::npos ? "" : component.substr(start);
    size_t dot = name.rfind('.');
    std::string base = name, extension;
    if (dot != std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1, 3);
    }
    // Dots left in the base become '_' too: "A.B.TXT" gives "A_B~1.TXT".
    for (std::string *part : {&base, &extension})
        for (char &c : *part)
            if (c == '.' || !allowed_in_name((unsigned char)c)) c = '_';
    std::string tail = "~" + std::to_string(number);
    std::string result = base.substr(0, 8 > tail.size() ? 8 - tail.size() : 0) + tail;
    return extension.empty() ? result : result + "." + extension;
}

std::vector<std::string> resolve_names(CodePage &page, const std::vector<NameRequest> &requests,
                                       const NameRules &rules, std::vector<StoredName> &names) {
    // The tree of components, each once, children in the order first met.
    std::vector<Node> nodes;
    // Keyed by parent node and spelling, with -1 as the parent at the top. Paths sharing a
    // directory share its node, so a fault in it is reported once, and the same path requested
    // twice is no clash.
    std::map<std::pair<int, std::string>, int> index;
    std::map<int, std::vector<int>> children;
    std::vector<std::vector<int>> paths(requests.size());
    for (size_t r = 0; r < requests.size(); r++) {
        int parent = -1;
        for (size_t i = 0; i < requests[r].components.size(); i++) {
            const std::string &component = requests[r].components[i];
            auto found = index.find({parent, component});
            int at;
            if (found == index.end()) {
                at = (int)nodes.size();
                Node node;
                node.original = component;
                node.parent = parent;
                node.request = (int)r;
                node.converted = to_code_page(page, component, !rules.keep_case);
                // The check runs on the upper-case key, so keep_case does not change the verdict.
                // A conversion problem has to be looked at first, because the '_' put in its place
                // would pass as a valid name.
                node.fault = node.converted.problem.empty() ? dos_name_fault(node.converted.key)
                                                            : "cannot be stored: " + node.converted.problem;
                nodes.push_back(node);
                index[{parent, component}] = at;
                children[parent].push_back(at);
            } else {
                at = found->second;
            }
            // Until a request ends at this node, messages name the first one that passed through
            // it. The first to end here takes over and later ones leave it alone.
            if (i + 1 == requests[r].components.size() && !nodes[at].ends_here) {
                nodes[at].ends_here = true;
                nodes[at].request = (int)r;
            }
            paths[r].push_back(at);
            parent = at;
        }
    }

    // Names that DOS can hold keep them, the first of equal ones in each
    // directory; then, with --dos-names, the others get the first free
    // short name.
    for (auto &group : children) {
        std::set<std::string> taken;
        std::map<std::string, int> holders;
        // All valid names are entered before any short name is made up, so a short name cannot
        // take one that a later sibling already has.
        for (int child : group.second) {
            Node &node = nodes[child];
            if (!node.fault.empty()) continue;
            if (holders.count(node.converted.key)) {
                node.holder = holders[node.converted.key];
                node.fault = "is the same name for DOS as ";
                continue;
            }
            holders[node.converted.key] = child;
            node.stored = node.converted.text;
        }
        if (!rules.dos_names) continue;
        for (int child : group.second) {
            Node &node = nodes[child];
            if (node.fault.empty()) continue;
            // Keys are upper case, so candidates are too, even with keep_case. "LONGNAME1.TXT" and
            // "LONGNAME2.TXT" become "LONGNA~1.TXT" and "LONGNA~2.TXT", as each candidate used is
            // entered in holders.
            for (unsigned number = 1;; number++) {
                std::string candidate = short_name(node.converted.key, number);
                if (holders.count(candidate)) continue;
                holders[candidate] = child;
                node.stored = candidate;
                node.renamed = true;
                break;
            }
        }
    }

    std::vector<std::string> faults;
    // With dos_names every faulty node has just been given a short name, so its fault is no longer
    // an error.
    if (!rules.dos_names)
        for (const Node &node : nodes) {
            if (node.fault.empty()) continue;
            // Reads like "docs/aux.c: 'aux.c' is the DOS device name AUX".
            std::string line = requests[(size_t)node.request].path + ": '" + node.original + "' " + node.fault;
            if (node.holder >= 0) line += requests[(size_t)nodes[(size_t)node.holder].request].path;
            faults.push_back(line);
        }

    names.assign(requests.size(), StoredName());
    // Nodes already reported as too deep, so that many files below one long directory give a
    // single message.
    std::set<int> too_deep;
    for (size_t r = 0; r < requests.size(); r++) {
        StoredName &name = names[r];
        // A file's own name does not count towards the directory limit.
        size_t directories = requests[r].directory ? paths[r].size() : paths[r].size() - 1;
        size_t length = 0;
        bool reported = false;
        for (size_t i = 0; i < paths[r].size(); i++) {
            const Node &node = nodes[(size_t)paths[r][i]];
            name.components.push_back(node.stored);
            name.renamed = name.renamed || node.renamed;
            // No break here: the remaining components must still be added to the stored name.
            if (i >= directories || reported) continue;
            // A refused component counts as it would have been stored.
            length += (i ? 1 : 0) + (node.stored.empty() ? node.converted.text : node.stored).size();
            // Separators are counted, so "AB" with "CDE" below it takes 6. A path of exactly the
            // limit passes.
            if (length <= STORED_DIRECTORY_LIMIT) continue;
            reported = true;
            if (too_deep.insert(paths[r][i]).second)
                faults.push_back(requests[(size_t)node.request].path + ": its directory path takes " +
                                 std::to_string(length) + " characters as stored, more than the " +
                                 std::to_string(STORED_DIRECTORY_LIMIT) + " DOS can open below a target directory (" +
                                 std::to_string(DOS_DIRECTORY_PATH_LIMIT) + " below the root, less " +
                                 std::to_string(TARGET_DIRECTORY_ROOM) + " for the target directory)");
        }
    }
    return faults;
}

// Both limits are themselves too large: 2147483647 bytes give no warning, 2147483648 the FAT32
// one. The larger limit is tested first because such a size exceeds both.
std::string dos_file_size_warning(uint64_t size) {
    const uint64_t fat16_limit = (uint64_t)1 << 31, dos_limit = (uint64_t)1 << 32;
    std::string bytes = std::to_string(size) + " bytes";
    if (size >= dos_limit)
        return bytes + ", more than a DOS drive holds in one file (below 4 GiB on FAT32): only the native zedevu "
                       "can extract it";
    if (size >= fat16_limit) return bytes + ": DOS needs a FAT32 drive for it (FAT16 holds files below 2 GiB)";
    return "";
}

}  // namespace zuv
