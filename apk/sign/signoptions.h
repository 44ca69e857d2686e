#pragma once

#include <QString>

// Which signatures one signing makes and how it places the entries: by default v1, v2 and
// v3, no v4 file, entries aligned anew (4 bytes, 16 KiB for stored native libraries).
struct VaruSignOptions {
    bool v1 = true;
    bool v2 = true;
    bool v3 = true;
    // A v4 signature file, "<output>.idsig", beside the output (needs v2 or v3).
    bool v4 = false;
    // Every entry's data offset keeps its remainder modulo its alignment in the input.
    bool keepAlignment = false;

    // Why Android would refuse an APK of these levels signed with these schemes (some level
    // reads none of them, or the target level asks for a newer one); empty when it would not.
    // rotated: a lineage proves a rotation, which only v3 carries.
    QString refusal(int minSdk, int targetSdk, bool rotated) const;
    // "v1, v2, v3" as chosen.
    QString schemesText() const;
};
