// Member output: the names DOS can hold. The one list of the characters
// DOS refuses in a name and of its device names, for the extractor, which
// holds a member's name to them, and for the packer, which stores only
// names that pass them.
#ifndef ZEDEVU_OUTPUT_DOS_NAMES_H
#define ZEDEVU_OUTPUT_DOS_NAMES_H

// Whether DOS takes the byte in a file or directory name, besides '.',
// which separates the extension: not a control character, not DEL, and
// none of the characters DOS refuses (among them both separators).
bool dos_allows_in_name(unsigned char c);

// Whether the characters from up to end, a name without its extension,
// name a DOS device in any case ("CON", "nul", "Com1"): with or without an
// extension such a name opens the device, not a file.
bool is_dos_device_name(const char *from, const char *end);

// Whether DOS can make every name of a name part that keep_inside left:
// none empty, "." only on the way, no device name (with or without an
// extension), only characters DOS allows, at most one dot each.
bool name_part_dos_can_hold(const char *name_part, unsigned file_type);

#endif
