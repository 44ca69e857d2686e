#pragma once

#include "tools/signingconfig.h"

#include <QCoreApplication>
#include <QString>

// What keeps a key file's or a token's key from signing, in the window's words: a part left
// empty or a file that is not there (before anything is read), or the reason the key cannot
// be read (the file's password, the PIN, the module). Empty when nothing does.
class VaruKeySourceCheck
{
    Q_DECLARE_TR_FUNCTIONS(VaruKeySourceCheck)

public:
    // source: the one chosen (config alone cannot tell a token's key without its URI).
    static QString missingPart(VaruSigningConfig::Source source, const VaruSigningConfig &config);
    // Reads the key as signing will.
    static QString unreadable(const VaruSigningConfig &config);
};
