#pragma once

#include <QtGlobal>

// Why a run failed, one row each:
//   X(Id, stable id, number, Chinese text, English text)
// Id names the kind (VaruFailureKind::Id). The stable id is what `varu --json` prints as
// "failure" and what a task record stores; the number is --json's "code", the same for the
// same cause in every command. Neither is ever changed or reused once released. The
// Chinese text is the window's (translated for the English window); the English text is the
// command line's and the log's. %1 in both texts is the failure's subject (a file, an alias).
// clang-format off
#define VARU_FAILURES(X) \
    X(WrongStorePassword,  "WRONG_STORE_PASSWORD",  1,  QT_TRANSLATE_NOOP("VaruFailure", "Keystore密码错误"),                       "Wrong keystore password") \
    X(WrongKeyPassword,    "WRONG_KEY_PASSWORD",    2,  QT_TRANSLATE_NOOP("VaruFailure", "别名密码错误"),                           "Wrong key password") \
    X(AliasNotFound,       "ALIAS_NOT_FOUND",       3,  QT_TRANSLATE_NOOP("VaruFailure", "Keystore中没有别名为 %1 的密钥"),         "No key with alias %1 in the keystore") \
    X(KeystoreUnreadable,  "KEYSTORE_UNREADABLE",   4,  QT_TRANSLATE_NOOP("VaruFailure", "Keystore文件无法读取"),                   "Cannot read the keystore file") \
    X(KeyUnreadable,       "KEY_UNREADABLE",        5,  QT_TRANSLATE_NOOP("VaruFailure", "Keystore中的密钥类型无法读取"),           "Unreadable key type in the keystore") \
    X(LineageUnusable,     "LINEAGE_UNUSABLE",      6,  QT_TRANSLATE_NOOP("VaruFailure", "Keystore旁的密钥轮换记录(.lineage)无法使用"), "The key rotation lineage (.lineage) beside the keystore cannot be used") \
    X(KeyFileUnreadable,   "KEY_FILE_UNREADABLE",   7,  QT_TRANSLATE_NOOP("VaruFailure", "密钥或证书文件无法读取"),                 "The key or certificate file cannot be read") \
    X(KeyFileNotAKey,      "KEY_FILE_NOT_A_KEY",    8,  QT_TRANSLATE_NOOP("VaruFailure", "密钥文件中没有PKCS#8私钥"),               "The key file holds no PKCS#8 private key") \
    X(WrongKeyFilePassword, "WRONG_KEY_FILE_PASSWORD", 9, QT_TRANSLATE_NOOP("VaruFailure", "密钥文件密码错误"),                     "Wrong key file password") \
    X(CertificateMissing,  "CERTIFICATE_MISSING",   10, QT_TRANSLATE_NOOP("VaruFailure", "找不到密钥的X.509证书"),                  "No X.509 certificate of the key was found") \
    X(CertificateMismatch, "CERTIFICATE_MISMATCH",  11, QT_TRANSLATE_NOOP("VaruFailure", "证书与私钥不匹配"),                       "The certificate does not match the private key") \
    X(TokenEngineMissing,  "TOKEN_ENGINE_MISSING",  12, QT_TRANSLATE_NOOP("VaruFailure", "未安装OpenSSL的pkcs11引擎，无法使用硬件令牌"), "OpenSSL's pkcs11 engine is not installed: hardware tokens cannot be used") \
    X(TokenModuleUnusable, "TOKEN_MODULE_UNUSABLE", 13, QT_TRANSLATE_NOOP("VaruFailure", "PKCS#11模块无法加载"),                    "The PKCS#11 module cannot be loaded") \
    X(TokenKeyNotFound,    "TOKEN_KEY_NOT_FOUND",   14, QT_TRANSLATE_NOOP("VaruFailure", "令牌中找不到该私钥，或PIN错误"),          "The token holds no such private key, or the PIN is wrong") \
    X(TokenUriInvalid,     "TOKEN_URI_INVALID",     15, QT_TRANSLATE_NOOP("VaruFailure", "令牌中的密钥须以 pkcs11: URI 指定"),      "A token's key is named by a pkcs11: URI") \
    X(FileNotFound,        "FILE_NOT_FOUND",        20, QT_TRANSLATE_NOOP("VaruFailure", "文件不存在或无法读取"),                   "File missing or unreadable") \
    X(NotAnApk,            "NOT_AN_APK",            21, QT_TRANSLATE_NOOP("VaruFailure", "不是Android可读取的APK文件"),             "Not an APK that Android can read") \
    X(ManifestMissing,     "MANIFEST_MISSING",      22, QT_TRANSLATE_NOOP("VaruFailure", "APK中没有可读取的AndroidManifest.xml"),   "The APK has no readable AndroidManifest.xml") \
    X(ApkDamaged,          "APK_DAMAGED",           23, QT_TRANSLATE_NOOP("VaruFailure", "APK中有文件已损坏"),                      "The APK has a damaged entry") \
    X(SourceChanged,       "SOURCE_CHANGED",        24, QT_TRANSLATE_NOOP("VaruFailure", "APK在读取过程中被修改"),                  "The APK changed while it was read") \
    X(MetaDataMissing,     "META_DATA_MISSING",     25, QT_TRANSLATE_NOOP("VaruFailure", "APK中没有名为 %1 的meta-data"),           "No <meta-data> named %1 in the APK") \
    X(NoSigningBlock,      "NO_SIGNING_BLOCK",      26, QT_TRANSLATE_NOOP("VaruFailure", "APK没有签名块：请先签名，或用 meta-data 写入渠道"), "The APK has no signing block: sign it first, or write the channel as meta-data") \
    X(ReleaseRulesBroken,  "RELEASE_RULES_BROKEN",  30, QT_TRANSLATE_NOOP("VaruFailure", "不符合发布规则"),                         "Breaks the release rules") \
    X(EcKeyTooOld,         "EC_KEY_TOO_OLD",        40, QT_TRANSLATE_NOOP("VaruFailure", "EC 密钥只能为 minSdkVersion ≥ 18 的 APK 签名"), "EC keys can only sign APKs with minSdkVersion ≥ 18") \
    X(KeyTypeRefused,      "KEY_TYPE_REFUSED",      41, QT_TRANSLATE_NOOP("VaruFailure", "只能用 RSA 或 EC 密钥签名"),              "Only RSA or EC keys can sign") \
    X(SigningFailed,       "SIGNING_FAILED",        42, QT_TRANSLATE_NOOP("VaruFailure", "无法生成签名"),                           "Cannot create the signature") \
    X(NotVerified,         "NOT_VERIFIED",          43, QT_TRANSLATE_NOOP("VaruFailure", "签名后的APK未通过校验"),                  "The signed APK failed verification") \
    X(SchemesRefused,      "SCHEMES_REFUSED",       44, QT_TRANSLATE_NOOP("VaruFailure", "所选签名方案无法让APK在其支持的Android版本上安装"), "The chosen signature schemes leave some of the APK's Android versions unable to install it") \
    X(OutputExists,        "OUTPUT_EXISTS",         50, QT_TRANSLATE_NOOP("VaruFailure", "输出文件已存在"),                         "The output file exists") \
    X(OutputFolderMissing, "OUTPUT_FOLDER_MISSING", 51, QT_TRANSLATE_NOOP("VaruFailure", "输出目录不存在"),                         "The output folder does not exist") \
    X(OutputFolderBusy,    "OUTPUT_FOLDER_BUSY",    52, QT_TRANSLATE_NOOP("VaruFailure", "另一个任务正在写入输出文件夹"),           "Another task is writing to the output folder") \
    X(WriteFailed,         "WRITE_FAILED",          53, QT_TRANSLATE_NOOP("VaruFailure", "无法写入输出文件"),                       "Cannot write the output file") \
    X(DiskFull,            "DISK_FULL",             54, QT_TRANSLATE_NOOP("VaruFailure", "磁盘空间不足或超出文件大小限制"),         "Disk full or file size limit exceeded") \
    X(OutputTooLarge,      "OUTPUT_TOO_LARGE",      55, QT_TRANSLATE_NOOP("VaruFailure", "输出文件超过 4 GB，Android 无法读取"),    "Output file exceeds 4 GB; Android cannot read it") \
    X(ChannelListUnusable, "CHANNEL_LIST_UNUSABLE", 60, QT_TRANSLATE_NOOP("VaruFailure", "渠道信息配置错误"),                       "Invalid channel settings") \
    X(SigningNotSet,       "SIGNING_NOT_SET",       61, QT_TRANSLATE_NOOP("VaruFailure", "签名设置不完整（Keystore、密码或别名）"),   "Signing settings incomplete (keystore, password or alias)") \
    X(BadArguments,        "BAD_ARGUMENTS",         62, QT_TRANSLATE_NOOP("VaruFailure", "参数错误"),                               "Invalid arguments") \
    X(NotSignedIn,         "NOT_SIGNED_IN",         70, QT_TRANSLATE_NOOP("VaruFailure", "用户未登录"),                             "Not signed in") \
    X(SessionRefused,      "SESSION_REFUSED",       71, QT_TRANSLATE_NOOP("VaruFailure", "登录态失效"),                             "Session expired") \
    X(NotRegistered,       "NOT_REGISTERED",        72, QT_TRANSLATE_NOOP("VaruFailure", "此账号尚未注册加固服务"),                 "This account has not registered for the hardening service") \
    X(ServiceUnreachable,  "SERVICE_UNREACHABLE",   73, QT_TRANSLATE_NOOP("VaruFailure", "无法连接加固服务"),                       "Cannot reach the hardening service") \
    X(TlsUntrusted,        "TLS_UNTRUSTED",         74, QT_TRANSLATE_NOOP("VaruFailure", "服务器证书不受信任"),                     "The service's certificate is not trusted") \
    X(ServiceBadReply,     "SERVICE_BAD_REPLY",     75, QT_TRANSLATE_NOOP("VaruFailure", "服务器的应答无法解析"),                   "Cannot parse the server's reply") \
    X(ServiceRefused,      "SERVICE_REFUSED",       76, QT_TRANSLATE_NOOP("VaruFailure", "服务拒绝了请求"),                         "The service refused the request") \
    X(ServiceLostTask,     "SERVICE_LOST_TASK",     77, QT_TRANSLATE_NOOP("VaruFailure", "服务已丢失此任务的文件"),                 "The service has lost the task's file") \
    X(HardeningFailed,     "HARDENING_FAILED",      78, QT_TRANSLATE_NOOP("VaruFailure", "服务未能加固此APK"),                      "The service could not harden this APK") \
    X(HardeningTimeout,    "HARDENING_TIMEOUT",     79, QT_TRANSLATE_NOOP("VaruFailure", "等待加固超时"),                           "Hardening timed out") \
    X(FileTooLarge,        "FILE_TOO_LARGE",        80, QT_TRANSLATE_NOOP("VaruFailure", "文件大小超出限制"),                       "File too large") \
    X(ApkUnsigned,         "APK_UNSIGNED",          81, QT_TRANSLATE_NOOP("VaruFailure", "APK缺少签名"),                            "The APK is not signed") \
    X(ApkRisk,             "APK_RISK",              82, QT_TRANSLATE_NOOP("VaruFailure", "APK存在安全风险"),                        "The APK has security risks") \
    X(FileChanged,         "FILE_CHANGED",          83, QT_TRANSLATE_NOOP("VaruFailure", "文件已改变，请重新添加"),                 "The file has changed; add it again") \
    X(TransferFailed,      "TRANSFER_FAILED",       84, QT_TRANSLATE_NOOP("VaruFailure", "网络异常"),                               "Network error") \
    X(Stopped,             "STOPPED",               90, QT_TRANSLATE_NOOP("VaruFailure", "已停止"),                                 "Stopped") \
    X(Failed,              "FAILED",                99, QT_TRANSLATE_NOOP("VaruFailure", "失败"),                                   "Failed")
// clang-format on
