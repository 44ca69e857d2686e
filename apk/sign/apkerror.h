#pragma once

// Why the APK engine could not read, write or sign an APK; the sentence for the log comes
// with it. One list for the source, the writer and the signer: a code means the same
// wherever it comes from.
enum class VaruApkError {
    None,
    CannotRead, // the input cannot be opened or mapped
    NotAnApk, // not a ZIP archive Android reads
    NoManifest, // no readable AndroidManifest.xml
    DamagedEntry, // an entry whose data cannot be read back
    EcKeyTooOld, // an EC key on an APK for levels below 18, where Android cannot verify it
    KeyTypeRefused, // a key of a kind other than RSA and EC
    SigningFailed, // a signature could not be made
    WriteFailed,
    DiskFull, // the output's disk or quota is full, or it passes the largest file allowed
    TooLarge, // the output would need zip64, which Android does not read
    NotVerified, // the output read back is not what was written, or does not verify
    SourceChanged, // the input was changed or shortened while it was read
    FolderBusy, // another run writes into the output folder, and this one was told not to wait
    NoSigningBlock, // a signing-block channel asked of an APK without a signing block
    SchemesRefused // the schemes asked would leave some of the APK's levels unable to install it
};
