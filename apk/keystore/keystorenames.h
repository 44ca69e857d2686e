#pragma once

#include <QString>

// The rules a keystore's alias and its certificate's name fields must keep to be written
// and read back as typed: no line breaks or other control characters, no invisible
// characters or ones that turn the text's direction (a name that reads differently from
// what it holds), no broken UTF-16, and within the certificate's length limits.
// What the forms and the command line check before anything is made.
class VaruKeystoreNames
{
public:
    enum class Problem {
        None = 0,
        ControlCharacter = 1, // a line break, a tab or another control character
        HiddenCharacter = 2, // zero width or direction changing (U+200B, U+202E, ...)
        BrokenText = 3, // a lone surrogate or a noncharacter
        TooLong = 4
    };
    enum class Field { Alias, CommonName, Organization, OrganizationalUnit, Locality, State };

    // The longest value of a field in characters (code points), 0 for no limit: the
    // certificate's name allows 64 for CN, O and OU and 128 for L and ST.
    static int maxLength(Field field);
    // The first problem of text as a value of field; None when it can be written.
    static Problem check(const QString &text, Field field);
    // The first character that cannot be written, as "U+202E"; empty when there is none.
    static QString offendingCharacter(const QString &text);
    // One line for the log or the command line: "the alias holds U+202E (hidden or
    // direction changing)".
    static QString describe(const QString &text, Field field);
};
