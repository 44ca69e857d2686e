#pragma once

// Why the APK engine could not read, write or sign an APK; the sentence for the log comes
// with it. One list for the source, the writer and the signer: a code means the same
// wherever it comes from.
enum class VaruApkError {
    None,
    CannotRead, // the input cannot be opened or mapped
    NotAnApk, // not a ZIP archive Android reads, no readable manifest, or a damaged entry
    KeyRefused, // Android could not verify this key's signature on this APK
    SigningFailed, // a signature could not be made, or the output does not verify
    WriteFailed,
    TooLarge // the output would need zip64, which Android does not read
};
