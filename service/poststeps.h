#pragma once

#include "tools/packchoices.h"
#include "tools/signingconfig.h"

#include <QString>

// What a task does once its hardened APK is downloaded: sign it, pack its channels, or
// both, into the output folder; taken when the step is made, so that later changes to the
// settings do not reach a step already made.
struct VaruPostSteps {
    QString outputDir;
    bool autoSign = false;
    bool autoPack = false;
    VaruSigningConfig signing;
    QString androidName;
    QString packParams; // the channels in the client's "a;b;c;" form
    VaruPackChoices choices; // carriers, a plan file instead of the list, the name pattern

    bool any() const { return autoSign || autoPack; }
    // As the signed-in account's settings say.
    static VaruPostSteps fromSettings();
    // The key the account's settings choose (a keystore's, key files', or a token's), with
    // the default schemes.
    static VaruSigningConfig signingFromSettings();
};
