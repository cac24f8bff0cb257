#pragma once

#include <QByteArray>
#include <QString>

class RegTree;

// The registry's own text export ("Windows Registry Editor Version 5.00"): reading a file into a RegTree
// and writing one out. Both take time in proportion to the file's size.
//
// Read: UTF-16LE with a byte order mark (as the registry editor writes it) or UTF-8; CRLF or LF; sections
// "[ROOT\key]" and removal sections "[-ROOT\key]"; values "Name"=..., @=... and "Name"=- (removal) as
// strings, dword:, hex(2): (expandable string) and hex(1): (string). Comment lines (";") are kept with
// the section they stand in or precede, or at the top of the file.
// Written: UTF-8, LF, every key as its own section sorted without regard to case (keys deeper than the
// registry's own nesting limit only where they hold something), hex data wrapped as the editor wraps it.
class RegFileFormat
{
public:
    // Parses a whole file for the root `rootName` ("HKEY_CURRENT_USER"). On failure returns false with
    // `error` set to "строка N: why" (in the user's language) and leaves `tree` unspecified.
    static bool parse(const QByteArray &data, const QString &rootName, RegTree &tree, QString *error);
    // The file text for `tree` under `rootName`.
    static QByteArray serialize(const QString &rootName, const RegTree &tree);
};
