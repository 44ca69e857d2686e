<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>VaruAccountPrompts</name>
    <message>
        <source>操作已过期，请重新登录。</source>
        <translation>Your session has expired. Please sign in again.</translation>
    </message>
    <message>
        <source>未注册Kestrin云账户,前往注册？</source>
        <translation>No Kestrin Cloud account yet. Register now?</translation>
    </message>
</context>
<context>
    <name>VaruApkDownloader</name>
    <message>
        <source>未设置输出目录</source>
        <translation>No output folder set</translation>
    </message>
    <message>
        <source>输出目录中没有可用的文件名</source>
        <translation>No free file name in the output folder</translation>
    </message>
    <message>
        <source>服务器给出的下载地址无效</source>
        <translation>The server gave an invalid download address</translation>
    </message>
    <message>
        <source>服务器通过未加密的连接发送文件</source>
        <translation>The server sent the file over an unencrypted connection</translation>
    </message>
    <message>
        <source>服务器没有给出下载地址</source>
        <translation>The server gave no download address</translation>
    </message>
    <message>
        <source>下载的文件不完整</source>
        <translation>The downloaded file is incomplete</translation>
    </message>
    <message>
        <source>服务器返回的不是APK文件</source>
        <translation>The server did not return an APK</translation>
    </message>
    <message>
        <source>无法命名输出文件</source>
        <translation>Cannot name the output file</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>无法写入下载的文件</source>
        <translation>Cannot write the downloaded file</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Downloading</translation>
    </message>
</context>
<context>
    <name>VaruApkInfo</name>
    <message>
        <source>文件待加固</source>
        <translation>Waiting for hardening</translation>
    </message>
    <message>
        <source>文件已上传</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>文件已加固</source>
        <translation>Hardened</translation>
    </message>
    <message>
        <source>文件已下载</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>签名打包已完成</source>
        <translation>Signing and packing done</translation>
    </message>
    <message>
        <source>排队中...</source>
        <translation>Queued...</translation>
    </message>
    <message>
        <source>文件上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>文件加固</source>
        <translation>Hardening</translation>
    </message>
    <message>
        <source>文件下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>签名打包</source>
        <translation>Signing and packing</translation>
    </message>
    <message>
        <source>%1中...</source>
        <translation>%1 in progress...</translation>
    </message>
    <message>
        <source>%1已暂停</source>
        <translation>%1 paused</translation>
    </message>
    <message>
        <source>%1已完成</source>
        <translation>%1 done</translation>
    </message>
    <message>
        <source>%1失败</source>
        <translation>%1 failed</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>VaruApkPackAndSignRequest</name>
    <message>
        <source>多渠道打包中 %1/%2</source>
        <translation>Packing channels %1/%2</translation>
    </message>
    <message>
        <source>加固后的APK不存在</source>
        <translation>The hardened APK is missing</translation>
    </message>
    <message>
        <source>未设置输出目录</source>
        <translation>No output folder set</translation>
    </message>
    <message>
        <source>未设置 Android Name 或渠道</source>
        <translation>No channel meta-data name or channels set</translation>
    </message>
    <message>
        <source>签名设置不完整（Keystore、密码或别名）</source>
        <translation>Signing settings incomplete (keystore, password or alias)</translation>
    </message>
</context>
<context>
    <name>VaruApkParser</name>
    <message>
        <source>Apk路径不存在</source>
        <translation>APK path does not exist</translation>
    </message>
    <message>
        <source>无法解析Apk</source>
        <translation>Cannot read the APK</translation>
    </message>
    <message>
        <source>Apk解析失败</source>
        <translation>Failed to read the APK</translation>
    </message>
</context>
<context>
    <name>VaruApkRecords</name>
    <message>
        <source>包名</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
</context>
<context>
    <name>VaruApkHarden</name>
    <message>
        <source>无法查询加固状态</source>
        <translation>Cannot query the hardening status</translation>
    </message>
    <message>
        <source>%1 分钟内服务未完成加固</source>
        <translation>The service did not finish hardening within %1 minutes</translation>
    </message>
    <message>
        <source>服务未能加固此APK</source>
        <translation>The service could not harden this APK</translation>
    </message>
    <message>
        <source>%1，正在重试...</source>
        <translation>%1, retrying...</translation>
    </message>
</context>
<context>
    <name>VaruApkUploader</name>
    <message>
        <source>上传</source>
        <translation>Uploading</translation>
    </message>
    <message>
        <source>上传时文件被改动</source>
        <translation>The file changed during the upload</translation>
    </message>
    <message>
        <source>文件不存在或无法读取</source>
        <translation>File missing or unreadable</translation>
    </message>
    <message>
        <source>文件超过 300 MiB 的上传上限</source>
        <translation>File exceeds the 300 MiB upload limit</translation>
    </message>
</context>
<context>
    <name>VaruAssistantController</name>
    <message>
        <source>签名失败，Apk原包不存在</source>
        <translation>Signing failed: source APK not found</translation>
    </message>
    <message>
        <source>签名失败，Apk输出目录不存在</source>
        <translation>Signing failed: output folder not found</translation>
    </message>
    <message>
        <source>签名失败，Keystore路径不能为空</source>
        <translation>Signing failed: keystore path is empty</translation>
    </message>
    <message>
        <source>签名失败，Keystore文件不存在</source>
        <translation>Signing failed: keystore file not found</translation>
    </message>
    <message>
        <source>签名失败，Keystore密码不合法</source>
        <translation>Signing failed: invalid keystore password</translation>
    </message>
    <message>
        <source>签名失败，Keystore别名不能为空</source>
        <translation>Signing failed: key alias is empty</translation>
    </message>
    <message>
        <source>签名失败，Keystore别名密码不合法</source>
        <translation>Signing failed: invalid key password</translation>
    </message>
    <message>
        <source>打包失败，Apk原包不存在</source>
        <translation>Packing failed: source APK not found</translation>
    </message>
    <message>
        <source>打包失败，Apk输出目录不存在</source>
        <translation>Packing failed: output folder not found</translation>
    </message>
    <message>
        <source>打包失败，Android Name 不能为空</source>
        <translation>Packing failed: the channel meta-data name is empty</translation>
    </message>
    <message>
        <source>打包失败，配置参数不能为空</source>
        <translation>Packing failed: channel list is empty</translation>
    </message>
    <message>
        <source>配置参数项不能为空</source>
        <translation>The channel list has an empty channel</translation>
    </message>
    <message>
        <source>打包失败，签名需要先在设置中配置Keystore</source>
        <translation>Packing failed: set up a keystore in Settings to sign</translation>
    </message>
    <message>
        <source> 渠道包未签名，安装前请先签名</source>
        <translation> The channel APKs are unsigned; sign them before installing.</translation>
    </message>
    <message>
        <source>打包失败，%1</source>
        <translation>Packing failed: %1</translation>
    </message>
    <message>
        <source>签名失败，%1</source>
        <translation>Signing failed: %1</translation>
    </message>
    <message>
        <source>打包失败，签名密钥无法使用：%1</source>
        <translation>Packing failed, the signing key cannot be used: %1</translation>
    </message>
    <message>
        <source>签名失败，上一版本APK不存在</source>
        <translation>Signing failed: the previous release APK does not exist</translation>
    </message>
    <message>
        <source>打包失败，上一版本APK不存在</source>
        <translation>Packing failed: the previous release APK does not exist</translation>
    </message>
</context>
<context>
    <name>VaruAssistantView</name>
    <message>
        <source>签名</source>
        <translation>Sign</translation>
    </message>
    <message>
        <source>多渠道打包</source>
        <translation>Channel packing</translation>
    </message>
    <message>
        <source>立即签名</source>
        <translation>Sign now</translation>
    </message>
    <message>
        <source>打开待签名Apk原包</source>
        <translation>Open the APK to sign</translation>
    </message>
    <message>
        <source>打开签名输出目录</source>
        <translation>Choose the output folder for signed APKs</translation>
    </message>
    <message>
        <source>默认签名配置</source>
        <translation>Default signing settings</translation>
    </message>
    <message>
        <source>指定签名配置</source>
        <translation>Custom signing settings</translation>
    </message>
    <message>
        <source>APK加固包：</source>
        <translation>Hardened APK:</translation>
    </message>
    <message>
        <source>输出路径：</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>Keystore路径：</source>
        <translation>Keystore:</translation>
    </message>
    <message>
        <source>Keystore密码：</source>
        <translation>Keystore password:</translation>
    </message>
    <message>
        <source>Keystore别名：</source>
        <translation>Key alias:</translation>
    </message>
    <message>
        <source>别名密码：</source>
        <translation>Key password:</translation>
    </message>
    <message>
        <source>立即打包</source>
        <translation>Pack now</translation>
    </message>
    <message>
        <source>打开待打包Apk原包</source>
        <translation>Open the APK to pack</translation>
    </message>
    <message>
        <source>打开打包输出目录</source>
        <translation>Choose the output folder for channel APKs</translation>
    </message>
    <message>
        <source>默认打包配置</source>
        <translation>Default packing settings</translation>
    </message>
    <message>
        <source>指定打包配置</source>
        <translation>Custom packing settings</translation>
    </message>
    <message>
        <source>配置参数：</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>用默认签名配置为渠道包签名</source>
        <translation>Sign the channel APKs with the default signing settings</translation>
    </message>
    <message>
        <source>签名：</source>
        <translation>Sign:</translation>
    </message>
    <message>
        <source>密钥库已创建</source>
        <translation>Keystore created</translation>
    </message>
    <message>
        <source>多渠道打包中 %1/%2</source>
        <translation>Packing channels %1/%2</translation>
    </message>
    <message>
        <source>Android Name：</source>
        <translation>Channel meta-data name:</translation>
    </message>
    <message>
        <source>渠道计划：</source>
        <translation>Channel plan:</translation>
    </message>
    <message>
        <source>对照上一版本检查</source>
        <translation>Check against the previous release</translation>
    </message>
    <message>
        <source>打开上一版本APK</source>
        <translation>Open the previous release APK</translation>
    </message>
    <message>
        <source>发布检查：</source>
        <translation>Release check:</translation>
    </message>
</context>
<context>
    <name>VaruAuditFindings</name>
    <message>
        <source>包名不变</source>
        <translation>same package</translation>
    </message>
    <message>
        <source>versionCode 增大</source>
        <translation>versionCode increases</translation>
    </message>
    <message>
        <source>签名者不变或有轮换证明</source>
        <translation>same signer, or a proven rotation</translation>
    </message>
    <message>
        <source>在全部 API 级别上验证通过</source>
        <translation>verifies on every API level</translation>
    </message>
    <message>
        <source>minSdk 低于 24 时带 v1 签名</source>
        <translation>v1 signature when minSdk is below 24</translation>
    </message>
    <message>
        <source>原生库按 16 KiB 页对齐</source>
        <translation>native libraries on 16 KiB pages</translation>
    </message>
    <message>
        <source>不可调试</source>
        <translation>not debuggable</translation>
    </message>
    <message>
        <source>带有自己的渠道</source>
        <translation>carries its own channel</translation>
    </message>
    <message>
        <source>除渠道和签名外与原包相同</source>
        <translation>same as the input but for the channel and signatures</translation>
    </message>
    <message>
        <source>发布检查无法进行，上一版本APK无法读取：%1</source>
        <translation>Release check not possible: cannot read the previous release APK: %1</translation>
    </message>
    <message>
        <source>发布检查无法进行，Apk原包无法读取：%1</source>
        <translation>Release check not possible: cannot read the original APK: %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation>cannot read: %1</translation>
    </message>
    <message>
        <source>发布检查通过：%1 个APK均符合发布规则</source>
        <translation>Release check passed: %1 APK(s) keep the release rules</translation>
    </message>
    <message>
        <source>发布检查未通过：</source>
        <translation>Release check failed:</translation>
    </message>
    <message>
        <source>发布检查未通过，详见页面</source>
        <translation>Release check failed, see the page</translation>
    </message>
    <message>
        <source>发布检查通过</source>
        <translation>Release check passed</translation>
    </message>
</context>
<context>
    <name>VaruCarrierChooser</name>
    <message>
        <source>渠道写入位置：清单的 meta-data，或签名块中的渠道格式（可多选）</source>
        <translation>Where the channel goes: the manifest's meta-data, or channel formats in the signing block (any number)</translation>
    </message>
</context>
<context>
    <name>VaruChannelImport</name>
    <message>
        <source>导入渠道列表</source>
        <translation>Import channel list</translation>
    </message>
    <message>
        <source>已导入%1个渠道</source>
        <translation>Imported %1 channels</translation>
    </message>
    <message>
        <source>第%1行“%2”不是可用的渠道名称，未导入</source>
        <translation>Line %1 &quot;%2&quot; is not a valid channel name; nothing imported</translation>
    </message>
    <message>
        <source>第%1行不是UTF-8或UTF-16文本，未导入</source>
        <translation>Line %1 is not UTF-8 or UTF-16 text; nothing imported</translation>
    </message>
    <message>
        <source>文件中没有渠道</source>
        <translation>No channels in the file</translation>
    </message>
    <message>
        <source>无法读取文件%1</source>
        <translation>Cannot read %1</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
</context>
<context>
    <name>VaruConnectionDialog</name>
    <message>
        <source>连接设置</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>VaruConnectionFields</name>
    <message>
        <source>选择CA证书</source>
        <translation>Choose a CA certificate</translation>
    </message>
    <message>
        <source>默认：%1</source>
        <translation>Default: %1</translation>
    </message>
    <message>
        <source>仅信任系统证书</source>
        <translation>System certificates only</translation>
    </message>
    <message>
        <source>使用系统代理，如 http://proxy:3128</source>
        <translation>System proxy; e.g. http://proxy:3128</translation>
    </message>
    <message>
        <source>服务地址：</source>
        <translation>Service address:</translation>
    </message>
    <message>
        <source>CA证书：</source>
        <translation>CA certificate:</translation>
    </message>
    <message>
        <source>代理服务器：</source>
        <translation>Proxy:</translation>
    </message>
    <message>
        <source>CA证书 (*.pem *.crt *.cer *.der);;所有文件 (*)</source>
        <translation>CA certificates (*.pem *.crt *.cer *.der);;All files (*)</translation>
    </message>
    <message>
        <source>默认（VARU_SERVICE_URL）：%1</source>
        <translation>Default (VARU_SERVICE_URL): %1</translation>
    </message>
    <message>
        <source>用户名（代理需要时）</source>
        <translation>User name (if the proxy needs one)</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>代理账号：</source>
        <translation>Proxy account:</translation>
    </message>
</context>
<context>
    <name>VaruDataCenter</name>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
<context>
    <name>VaruDesktopNotifier</name>
    <message>
        <source>已完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>打开Varu</source>
        <translation>Open Varu</translation>
    </message>
</context>
<context>
    <name>VaruFailure</name>
    <message>
        <source>Keystore密码错误</source>
        <translation>Wrong keystore password</translation>
    </message>
    <message>
        <source>别名密码错误</source>
        <translation>Wrong key password</translation>
    </message>
    <message>
        <source>Keystore中没有别名为 %1 的密钥</source>
        <translation>No key with alias %1 in the keystore</translation>
    </message>
    <message>
        <source>Keystore文件无法读取</source>
        <translation>Cannot read the keystore file</translation>
    </message>
    <message>
        <source>Keystore中的密钥类型无法读取</source>
        <translation>Unreadable key type in the keystore</translation>
    </message>
    <message>
        <source>Keystore旁的密钥轮换记录(.lineage)无法使用</source>
        <translation>The key rotation lineage (.lineage) beside the keystore cannot be used</translation>
    </message>
    <message>
        <source>文件不存在或无法读取</source>
        <translation>File missing or unreadable</translation>
    </message>
    <message>
        <source>不是Android可读取的APK文件</source>
        <translation>Not an APK that Android can read</translation>
    </message>
    <message>
        <source>APK中没有可读取的AndroidManifest.xml</source>
        <translation>The APK has no readable AndroidManifest.xml</translation>
    </message>
    <message>
        <source>APK中有文件已损坏</source>
        <translation>The APK has a damaged entry</translation>
    </message>
    <message>
        <source>APK在读取过程中被修改</source>
        <translation>The APK changed while it was read</translation>
    </message>
    <message>
        <source>APK中没有名为 %1 的meta-data</source>
        <translation>No &lt;meta-data&gt; named %1 in the APK</translation>
    </message>
    <message>
        <source>APK没有签名块：请先签名，或用 meta-data 写入渠道</source>
        <translation>The APK has no signing block: sign it first, or write the channel as meta-data</translation>
    </message>
    <message>
        <source>EC 密钥只能为 minSdkVersion ≥ 18 的 APK 签名</source>
        <translation>EC keys can only sign APKs with minSdkVersion ≥ 18</translation>
    </message>
    <message>
        <source>只能用 RSA 或 EC 密钥签名</source>
        <translation>Only RSA or EC keys can sign</translation>
    </message>
    <message>
        <source>无法生成签名</source>
        <translation>Cannot create the signature</translation>
    </message>
    <message>
        <source>签名后的APK未通过校验</source>
        <translation>The signed APK failed verification</translation>
    </message>
    <message>
        <source>输出文件已存在</source>
        <translation>The output file exists</translation>
    </message>
    <message>
        <source>输出目录不存在</source>
        <translation>The output folder does not exist</translation>
    </message>
    <message>
        <source>另一个任务正在写入输出文件夹</source>
        <translation>Another task is writing to the output folder</translation>
    </message>
    <message>
        <source>无法写入输出文件</source>
        <translation>Cannot write the output file</translation>
    </message>
    <message>
        <source>磁盘空间不足或超出文件大小限制</source>
        <translation>Disk full or file size limit exceeded</translation>
    </message>
    <message>
        <source>输出文件超过 4 GB，Android 无法读取</source>
        <translation>Output file exceeds 4 GB; Android cannot read it</translation>
    </message>
    <message>
        <source>渠道信息配置错误</source>
        <translation>Invalid channel settings</translation>
    </message>
    <message>
        <source>签名设置不完整（Keystore、密码或别名）</source>
        <translation>Signing settings incomplete (keystore, password or alias)</translation>
    </message>
    <message>
        <source>参数错误</source>
        <translation>Invalid arguments</translation>
    </message>
    <message>
        <source>用户未登录</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <source>登录态失效</source>
        <translation>Session expired</translation>
    </message>
    <message>
        <source>此账号尚未注册加固服务</source>
        <translation>This account has not registered for the hardening service</translation>
    </message>
    <message>
        <source>无法连接加固服务</source>
        <translation>Cannot reach the hardening service</translation>
    </message>
    <message>
        <source>服务器证书不受信任</source>
        <translation>The service&apos;s certificate is not trusted</translation>
    </message>
    <message>
        <source>服务器的应答无法解析</source>
        <translation>Cannot parse the server&apos;s reply</translation>
    </message>
    <message>
        <source>服务拒绝了请求</source>
        <translation>The service refused the request</translation>
    </message>
    <message>
        <source>服务已丢失此任务的文件</source>
        <translation>The service has lost the task&apos;s file</translation>
    </message>
    <message>
        <source>服务未能加固此APK</source>
        <translation>The service could not harden this APK</translation>
    </message>
    <message>
        <source>等待加固超时</source>
        <translation>Hardening timed out</translation>
    </message>
    <message>
        <source>文件大小超出限制</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>APK缺少签名</source>
        <translation>The APK is not signed</translation>
    </message>
    <message>
        <source>APK存在安全风险</source>
        <translation>The APK has security risks</translation>
    </message>
    <message>
        <source>文件已改变，请重新添加</source>
        <translation>The file has changed; add it again</translation>
    </message>
    <message>
        <source>网络异常</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>不符合发布规则</source>
        <translation>Breaks the release rules</translation>
    </message>
    <message>
        <source>所选签名方案无法让APK在其支持的Android版本上安装</source>
        <translation>The chosen signature schemes leave some of the APK&apos;s Android versions unable to install it</translation>
    </message>
    <message>
        <source>密钥或证书文件无法读取</source>
        <translation>The key or certificate file cannot be read</translation>
    </message>
    <message>
        <source>密钥文件中没有PKCS#8私钥</source>
        <translation>The key file holds no PKCS#8 private key</translation>
    </message>
    <message>
        <source>密钥文件密码错误</source>
        <translation>Wrong key file password</translation>
    </message>
    <message>
        <source>找不到密钥的X.509证书</source>
        <translation>No X.509 certificate of the key was found</translation>
    </message>
    <message>
        <source>证书与私钥不匹配</source>
        <translation>The certificate does not match the private key</translation>
    </message>
    <message>
        <source>未安装OpenSSL的pkcs11引擎，无法使用硬件令牌</source>
        <translation>OpenSSL&apos;s pkcs11 engine is not installed: hardware tokens cannot be used</translation>
    </message>
    <message>
        <source>PKCS#11模块无法加载</source>
        <translation>The PKCS#11 module cannot be loaded</translation>
    </message>
    <message>
        <source>令牌中找不到该私钥，或PIN错误</source>
        <translation>The token holds no such private key, or the PIN is wrong</translation>
    </message>
    <message>
        <source>令牌中的密钥须以 pkcs11: URI 指定</source>
        <translation>A token&apos;s key is named by a pkcs11: URI</translation>
    </message>
</context>
<context>
    <name>VaruGuideView</name>
    <message>
        <source>首次使用请先配置签名等相关信息</source>
        <translation>Set up signing and more before you start</translation>
    </message>
    <message>
        <source>首次加固应用需配置加固包输出路径、签名等信息，
否则无法完成自动加固和签名</source>
        <translation>Before hardening your first app, set the output folder, signing and more;
otherwise hardening and signing cannot run automatically.</translation>
    </message>
    <message>
        <source>立即配置</source>
        <translation>Set up now</translation>
    </message>
    <message>
        <source>路径设置</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>打开加固包输出目录</source>
        <translation>Choose the output folder for hardened APKs</translation>
    </message>
    <message>
        <source>加固包输出路径：</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>服务设置</source>
        <translation>Services</translation>
    </message>
    <message>
        <source>反破解</source>
        <translation>Anti-tampering</translation>
    </message>
    <message>
        <source>Dex加固</source>
        <translation>Dex protection</translation>
    </message>
    <message>
        <source>64位兼容</source>
        <translation>64-bit support</translation>
    </message>
    <message>
        <source>兼容Android P</source>
        <translation>Android P support</translation>
    </message>
    <message>
        <source>基础服务：</source>
        <translation>Basic services:</translation>
    </message>
    <message>
        <source>wexly质量跟踪</source>
        <translation>wexly quality tracking</translation>
    </message>
    <message>
        <source>ROVAN运营分析</source>
        <translation>ROVAN analytics</translation>
    </message>
    <message>
        <source>数据服务：</source>
        <translation>Data services:</translation>
    </message>
    <message>
        <source>* 所有的配置信息（包括签名、密码等）仅存储在本地，不会被上传。</source>
        <translation>* All settings (signing and passwords included) stay on this computer and are never uploaded.</translation>
    </message>
    <message>
        <source>Keystore路径：</source>
        <translation>Keystore:</translation>
    </message>
    <message>
        <source>Keystore密码：</source>
        <translation>Keystore password:</translation>
    </message>
    <message>
        <source>Keystore别名：</source>
        <translation>Key alias:</translation>
    </message>
    <message>
        <source>别名密码：</source>
        <translation>Key password:</translation>
    </message>
    <message>
        <source>* 不需要多渠道打包可跳过此步骤。</source>
        <translation>* Skip this step if you do not need channel packing.</translation>
    </message>
    <message>
        <source>配置参数：</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>参考示例：kestrin;xiaomi;baidu;</source>
        <translation>Example: kestrin;xiaomi;baidu;</translation>
    </message>
    <message>
        <source>渠道计划：</source>
        <translation>Channel plan:</translation>
    </message>
    <message>
        <source>设置完成！</source>
        <translation>All set!</translation>
    </message>
    <message>
        <source>如需更改配置参数，可至设置栏目重新修改。</source>
        <translation>You can change these settings later under Settings.</translation>
    </message>
    <message>
        <source>前往加固</source>
        <translation>Start hardening</translation>
    </message>
    <message>
        <source>基础设置</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>签名设置</source>
        <translation>Signing</translation>
    </message>
    <message>
        <source>多渠道设置</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>上一步</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>密钥库已创建</source>
        <translation>Keystore created</translation>
    </message>
    <message>
        <source>Android Name：</source>
        <translation>Channel meta-data name:</translation>
    </message>
</context>
<context>
    <name>VaruKeySourceCheck</name>
    <message>
        <source>私钥文件不能为空</source>
        <translation>The key file is required</translation>
    </message>
    <message>
        <source>私钥文件不存在</source>
        <translation>The key file does not exist</translation>
    </message>
    <message>
        <source>证书文件不能为空</source>
        <translation>The certificate file is required</translation>
    </message>
    <message>
        <source>PKCS#11模块不能为空</source>
        <translation>The PKCS#11 module is required</translation>
    </message>
    <message>
        <source>PKCS#11模块不存在</source>
        <translation>The PKCS#11 module does not exist</translation>
    </message>
    <message>
        <source>令牌密钥URI不能为空</source>
        <translation>The token key URI is required</translation>
    </message>
    <message>
        <source>PIN不能为空</source>
        <translation>The PIN is required</translation>
    </message>
    <message>
        <source>证书文件不存在</source>
        <translation>The certificate file does not exist</translation>
    </message>
</context>
<context>
    <name>VaruKeySourceFields</name>
    <message>
        <source>打开私钥文件</source>
        <translation>Open a key file</translation>
    </message>
    <message>
        <source>PKCS#8私钥 (*.pk8 *.pem *.key *.der);;所有文件 (*)</source>
        <translation>PKCS#8 keys (*.pk8 *.pem *.key *.der);;All files (*)</translation>
    </message>
    <message>
        <source>打开证书文件</source>
        <translation>Open a certificate file</translation>
    </message>
    <message>
        <source>X.509证书 (*.pem *.crt *.cer *.der);;所有文件 (*)</source>
        <translation>X.509 certificates (*.pem *.crt *.cer *.der);;All files (*)</translation>
    </message>
    <message>
        <source>打开PKCS#11模块</source>
        <translation>Open a PKCS#11 module</translation>
    </message>
    <message>
        <source>PKCS#11模块 (*.so *.dll *.dylib);;所有文件 (*)</source>
        <translation>PKCS#11 modules (*.so *.dll *.dylib);;All files (*)</translation>
    </message>
    <message>
        <source>Keystore密钥库</source>
        <translation>Keystore</translation>
    </message>
    <message>
        <source>私钥和证书文件</source>
        <translation>Key and certificate files</translation>
    </message>
    <message>
        <source>硬件令牌（PKCS#11）</source>
        <translation>Hardware token (PKCS#11)</translation>
    </message>
    <message>
        <source>私钥未加密时留空</source>
        <translation>Leave empty for an unencrypted key</translation>
    </message>
    <message>
        <source>签名密钥：</source>
        <translation>Signing key:</translation>
    </message>
    <message>
        <source>私钥文件：</source>
        <translation>Key file:</translation>
    </message>
    <message>
        <source>私钥密码：</source>
        <translation>Key password:</translation>
    </message>
    <message>
        <source>PKCS#11模块：</source>
        <translation>PKCS#11 module:</translation>
    </message>
    <message>
        <source>令牌密钥URI：</source>
        <translation>Token key URI:</translation>
    </message>
    <message>
        <source>PIN：</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <source>证书文件：</source>
        <translation>Certificate file:</translation>
    </message>
    <message>
        <source>可选：令牌中没有证书时指定</source>
        <translation>Optional: when the token holds no certificate</translation>
    </message>
    <message>
        <source>PEM或DER，可含证书链</source>
        <translation>PEM or DER, a chain allowed</translation>
    </message>
    <message>
        <source>例如 %1</source>
        <translation>e.g. %1</translation>
    </message>
</context>
<context>
    <name>VaruLoginView</name>
    <message>
        <source>欢迎使用Varu自动工具</source>
        <translation>Welcome to Varu</translation>
    </message>
    <message>
        <source>Varu是Kestrin云提供的移动应用一站式安全服务，包括应用加固、安全监测、
渠道监控、安全SDK等功能。</source>
        <translation>Varu is Kestrin Cloud&apos;s one-stop security service for mobile apps: app hardening,
security monitoring, channel monitoring, security SDKs and more.</translation>
    </message>
    <message>
        <source>登录后你可以使用加固并自动签名</source>
        <translation>Sign in to harden and sign your apps automatically</translation>
    </message>
    <message>
        <source>立即登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>连接设置</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>无法安全连接登录页面：%1</source>
        <translation>Cannot connect securely to the sign-in page: %1</translation>
    </message>
</context>
<context>
    <name>VaruMainWindow</name>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>设置保存失败：%1</source>
        <translation>Settings not saved: %1</translation>
    </message>
    <message>
        <source>注销</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>发现更新，立即前往下载?</source>
        <translation>An update is available. Download it now?</translation>
    </message>
    <message>
        <source>有任务正在进行，继续后台运行?</source>
        <translation>Tasks are still running. Keep running in the background?</translation>
    </message>
    <message>
        <source>退出后，未完成的任务将在下次登录后继续。</source>
        <translation>If you quit, unfinished tasks go on after your next sign-in.</translation>
    </message>
    <message>
        <source>继续后台运行</source>
        <translation>Keep running in the background</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>打开Varu</source>
        <translation>Open Varu</translation>
    </message>
</context>
<context>
    <name>VaruNewKeystoreDialog</name>
    <message>
        <source>两个字母，如 CN</source>
        <translation>Two letters, e.g. CN</translation>
    </message>
    <message>
        <source>至少6个字符</source>
        <translation>At least 6 characters</translation>
    </message>
    <message>
        <source>留空则与Keystore密码相同</source>
        <translation>Empty: same as the keystore password</translation>
    </message>
    <message>
        <source>创建</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>新建密钥库</source>
        <translation>New keystore</translation>
    </message>
    <message>
        <source>以 .jks 结尾保存为JKS，否则为PKCS12</source>
        <translation>Ends in .jks: JKS, otherwise PKCS12</translation>
    </message>
    <message>
        <source> 年</source>
        <translation> years</translation>
    </message>
    <message>
        <source>保存路径：</source>
        <translation>Save as:</translation>
    </message>
    <message>
        <source>别名：</source>
        <translation>Alias:</translation>
    </message>
    <message>
        <source>密钥类型：</source>
        <translation>Key type:</translation>
    </message>
    <message>
        <source>有效期：</source>
        <translation>Validity:</translation>
    </message>
    <message>
        <source>姓名（CN）：</source>
        <translation>Name (CN):</translation>
    </message>
    <message>
        <source>组织（O）：</source>
        <translation>Organization (O):</translation>
    </message>
    <message>
        <source>部门（OU）：</source>
        <translation>Unit (OU):</translation>
    </message>
    <message>
        <source>城市（L）：</source>
        <translation>City (L):</translation>
    </message>
    <message>
        <source>省份（ST）：</source>
        <translation>State (ST):</translation>
    </message>
    <message>
        <source>国家代码（C）：</source>
        <translation>Country code (C):</translation>
    </message>
    <message>
        <source>Keystore密码：</source>
        <translation>Keystore password:</translation>
    </message>
    <message>
        <source>确认Keystore密码：</source>
        <translation>Confirm keystore password:</translation>
    </message>
    <message>
        <source>别名密码：</source>
        <translation>Key password:</translation>
    </message>
    <message>
        <source>确认别名密码：</source>
        <translation>Confirm key password:</translation>
    </message>
    <message>
        <source>请选择Keystore的保存路径</source>
        <translation>Choose where to save the keystore</translation>
    </message>
    <message>
        <source>该文件已存在，请另选一个文件名，已有的Keystore不会被覆盖</source>
        <translation>The file exists; choose another name. An existing keystore is never overwritten</translation>
    </message>
    <message>
        <source>保存目录不存在</source>
        <translation>The folder does not exist</translation>
    </message>
    <message>
        <source>请填写别名</source>
        <translation>Enter an alias</translation>
    </message>
    <message>
        <source>请至少填写一项证书信息（CN、O、OU、L、ST、C）</source>
        <translation>Fill in at least one certificate field (CN, O, OU, L, ST, C)</translation>
    </message>
    <message>
        <source>国家代码（C）须为两个字母，如 CN</source>
        <translation>The country code (C) must be two letters, e.g. CN</translation>
    </message>
    <message>
        <source>Keystore密码至少需要%1个字符</source>
        <translation>The keystore password needs at least %1 characters</translation>
    </message>
    <message>
        <source>两次输入的密码不一致</source>
        <translation>The passwords do not match</translation>
    </message>
    <message>
        <source>两次输入的别名密码不一致</source>
        <translation>The key passwords do not match</translation>
    </message>
    <message>
        <source>别名密码至少需要%1个字符</source>
        <translation>The key password needs at least %1 characters</translation>
    </message>
    <message>
        <source>PKCS12格式的别名密码须与Keystore密码相同（可留空）；如需不同的别名密码，请保存为 .jks 文件</source>
        <translation>In PKCS12 the key password must equal the keystore password (or stay empty); for a different key password, save as a .jks file</translation>
    </message>
    <message>
        <source>创建失败：%1</source>
        <translation>Creation failed: %1</translation>
    </message>
    <message>
        <source>%1不能包含换行或其他控制字符（%2）</source>
        <translation>%1 cannot hold a line break or another control character (%2)</translation>
    </message>
    <message>
        <source>%1不能包含不可见或改变文字方向的字符（%2）</source>
        <translation>%1 cannot hold an invisible or direction-changing character (%2)</translation>
    </message>
    <message>
        <source>%1包含无法保存的字符（%2）</source>
        <translation>%1 holds a character that cannot be saved (%2)</translation>
    </message>
    <message>
        <source>%1最多%2个字符</source>
        <translation>%1 can have at most %2 characters</translation>
    </message>
    <message>
        <source>别名</source>
        <translation>The alias</translation>
    </message>
    <message>
        <source>姓名（CN）</source>
        <translation>The name (CN)</translation>
    </message>
    <message>
        <source>组织（O）</source>
        <translation>The organization (O)</translation>
    </message>
    <message>
        <source>部门（OU）</source>
        <translation>The unit (OU)</translation>
    </message>
    <message>
        <source>城市（L）</source>
        <translation>The city (L)</translation>
    </message>
    <message>
        <source>省份（ST）</source>
        <translation>The state or province (ST)</translation>
    </message>
</context>
<context>
    <name>VaruOpenFolder</name>
    <message>
        <source>打开输出目录</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>没有可以打开文件夹的程序。
输出目录的路径已复制到剪贴板：
%1</source>
        <translation>No program can open folders.
The output folder&apos;s path was copied to the clipboard:
%1</translation>
    </message>
</context>
<context>
    <name>VaruPackChoices</name>
    <message>
        <source>渠道写入位置 %1 无法识别</source>
        <translation>Unknown channel carrier %1</translation>
    </message>
    <message>
        <source>输出文件名格式 %1 无法使用</source>
        <translation>The output name pattern %1 cannot be used</translation>
    </message>
    <message>
        <source>渠道计划文件无法使用：%1</source>
        <translation>The channel plan cannot be used: %1</translation>
    </message>
</context>
<context>
    <name>VaruPackTool</name>
    <message>
        <source>打包成功</source>
        <translation>Packing done</translation>
    </message>
    <message>
        <source>正在打包中，请稍候再试...</source>
        <translation>Packing in progress; try again later...</translation>
    </message>
    <message>
        <source>参数错误</source>
        <translation>Invalid arguments</translation>
    </message>
    <message>
        <source>渠道信息配置错误</source>
        <translation>Invalid channel settings</translation>
    </message>
    <message>
        <source>无法打开APK文件</source>
        <translation>Cannot open the APK</translation>
    </message>
    <message>
        <source>未找到Android Name</source>
        <translation>Channel meta-data name not found</translation>
    </message>
    <message>
        <source>签名失败</source>
        <translation>Signing failed</translation>
    </message>
    <message>
        <source>打包失败</source>
        <translation>Packing failed</translation>
    </message>
    <message>
        <source>Apk原包不存在</source>
        <translation>Source APK not found</translation>
    </message>
    <message>
        <source>渠道 %1 含有不可见或改变显示方向的字符 %2</source>
        <translation>Channel %1 contains an invisible or direction-changing character %2</translation>
    </message>
    <message>
        <source>渠道 %1 的文件名过长</source>
        <translation>The file name of channel %1 is too long</translation>
    </message>
    <message>
        <source>渠道 %1 和 %2 会写入同一个文件 %3</source>
        <translation>Channels %1 and %2 would write the same file %3</translation>
    </message>
    <message>
        <source>渠道列表中没有分号“;”</source>
        <translation>The channel list has no semicolon &quot;;&quot;</translation>
    </message>
    <message>
        <source>清单中没有名为 %1 且带值的 &lt;meta-data&gt;</source>
        <translation>The manifest has no &lt;meta-data&gt; named %1 with a value</translation>
    </message>
    <message>
        <source>清单无法读取</source>
        <translation>Cannot read the manifest</translation>
    </message>
    <message>
        <source>渠道 %1 无法写入清单</source>
        <translation>Cannot write channel %1 into the manifest</translation>
    </message>
    <message>
        <source>渠道 %1 的APK未通过校验</source>
        <translation>The APK of channel %1 failed verification</translation>
    </message>
    <message>
        <source>渠道 %1 将按整数 %2 写入</source>
        <translation>Channel %1 will be written as the integer %2</translation>
    </message>
    <message>
        <source>（另有 %1 个渠道按整数写入）</source>
        <translation> (and %1 more channels written as integers)</translation>
    </message>
    <message>
        <source>输出文件名格式 %1 无法使用</source>
        <translation>The output name pattern %1 cannot be used</translation>
    </message>
    <message>
        <source>渠道 %1 的附加信息 %2 与渠道的 &lt;meta-data&gt; 同名</source>
        <translation>The extra value %2 of the channel %1 has the name of the channel&apos;s &lt;meta-data&gt;</translation>
    </message>
    <message>
        <source>清单中没有名为 %1 且带值的 &lt;meta-data&gt;，无法写入渠道 %2 的附加信息</source>
        <translation>The manifest has no &lt;meta-data&gt; named %1 with a value for the extra value of the channel %2</translation>
    </message>
</context>
<context>
    <name>VaruPageKit</name>
    <message>
        <source>打开输出目录</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>从文本文件导入渠道列表（每行一个渠道）</source>
        <translation>Import channels from a text file (one per line)</translation>
    </message>
    <message>
        <source>参考示例：kestrin;xiaomi;baidu;</source>
        <translation>Example: kestrin;xiaomi;baidu;</translation>
    </message>
    <message>
        <source>新建密钥库</source>
        <translation>New keystore</translation>
    </message>
    <message>
        <source>写入：</source>
        <translation>Into:</translation>
    </message>
</context>
<context>
    <name>VaruPathChooser</name>
    <message>
        <source>打开Keystore文件</source>
        <translation>Open keystore</translation>
    </message>
    <message>
        <source>保存Keystore文件</source>
        <translation>Save keystore as</translation>
    </message>
    <message>
        <source>Keystore文件 (*.keystore *.jks *.p12 *.pfx);;所有文件 (*)</source>
        <translation>Keystore files (*.keystore *.jks *.p12 *.pfx);;All files (*)</translation>
    </message>
    <message>
        <source>APK文件 (*.apk)</source>
        <translation>APK files (*.apk)</translation>
    </message>
    <message>
        <source>导入渠道计划文件</source>
        <translation>Choose a channel plan</translation>
    </message>
    <message>
        <source>渠道计划 (*.json);;所有文件 (*)</source>
        <translation>Channel plans (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>可选：JSON 渠道计划（含别名和附加信息），设置后代替渠道列表</source>
        <translation>Optional: a JSON channel plan (aliases, extra values), used instead of the channel list</translation>
    </message>
</context>
<context>
    <name>VaruHardenController</name>
    <message>
        <source>请勿重复添加应用</source>
        <translation>This app is already in the list</translation>
    </message>
    <message>
        <source>请勿重复添加应用：与第 %1 行 %2 内容相同</source>
        <translation>This app is already in the list: row %1, %2, has the same content</translation>
    </message>
</context>
<context>
    <name>VaruHardenView</name>
    <message>
        <source>添加应用</source>
        <translation>Add app</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>开始/暂停(双击表单项同效)</source>
        <translation>Start/pause (or double-click a row)</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>更改专业版加固策略，需在</source>
        <translation>To change the Pro hardening policy, go to the</translation>
    </message>
    <message>
        <source>官网控制台</source>
        <translation>web console</translation>
    </message>
    <message>
        <source>重新加固，加固工具会自动同步最新配置，此处</source>
        <translation>and harden again; this tool picks up the new policy by itself.</translation>
    </message>
    <message>
        <source>了解详情</source>
        <translation>Learn more</translation>
    </message>
    <message>
        <source>打开APK文件</source>
        <translation>Open APK files</translation>
    </message>
    <message>
        <source>已忽略%1个不是APK的文件</source>
        <translation>Ignored %1 files that are not APKs</translation>
    </message>
    <message>
        <source>打开输出目录</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>APK文件 (*.apk)</source>
        <translation>APK files (*.apk)</translation>
    </message>
    <message>
        <source>确定删除 %1？正在进行的任务将被停止，服务端的记录也会删除。</source>
        <translation>Delete %1? A running task is stopped, and the service&apos;s record is deleted too.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>清理记录</source>
        <translation>Clean up</translation>
    </message>
    <message>
        <source>删除%1天前的记录</source>
        <translation>Remove records older than %1 days</translation>
    </message>
    <message>
        <source>没有%1天前的记录</source>
        <translation>No records older than %1 days</translation>
    </message>
    <message>
        <source>确定从列表中删除%1条%2天前的记录？进行中的任务不受影响，服务端的记录不会删除。</source>
        <translation>Remove %1 records older than %2 days from the list? Tasks under way stay; the service keeps its records.</translation>
    </message>
</context>
<context>
    <name>VaruRequest</name>
    <message>
        <source>服务器连接异常</source>
        <translation>Server connection error</translation>
    </message>
    <message>
        <source>无法连接服务器</source>
        <translation>Cannot reach the server</translation>
    </message>
    <message>
        <source>网络异常</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>用户未登录</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>文件大小超出限制</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>请求上传失败</source>
        <translation>Upload request failed</translation>
    </message>
    <message>
        <source>文件上传失败</source>
        <translation>Upload failed</translation>
    </message>
    <message>
        <source>请求加固失败</source>
        <translation>Hardening request failed</translation>
    </message>
    <message>
        <source>等待加固超时</source>
        <translation>Hardening timed out</translation>
    </message>
    <message>
        <source>加固失败</source>
        <translation>Hardening failed</translation>
    </message>
    <message>
        <source>服务器加固失败</source>
        <translation>The server failed to harden the APK</translation>
    </message>
    <message>
        <source>下载失败，输出目录不存在</source>
        <translation>Download failed: output folder not found</translation>
    </message>
    <message>
        <source>文件目录不存在</source>
        <translation>Folder not found</translation>
    </message>
    <message>
        <source>请求下载失败</source>
        <translation>Download request failed</translation>
    </message>
    <message>
        <source>文件下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>请求删除失败</source>
        <translation>Delete request failed</translation>
    </message>
    <message>
        <source>文件删除失败</source>
        <translation>Delete failed</translation>
    </message>
    <message>
        <source>APK缺少签名</source>
        <translation>The APK is not signed</translation>
    </message>
    <message>
        <source>APK存在安全风险</source>
        <translation>The APK has security risks</translation>
    </message>
    <message>
        <source>登录态失效</source>
        <translation>Session expired</translation>
    </message>
    <message>
        <source>签名打包失败，无法打开apk文件</source>
        <translation>Signing and packing failed: cannot open the APK</translation>
    </message>
    <message>
        <source>签名打包失败，别名密码错误</source>
        <translation>Signing and packing failed: wrong key password</translation>
    </message>
    <message>
        <source>签名打包失败，Keystore密码错误</source>
        <translation>Signing and packing failed: wrong keystore password</translation>
    </message>
    <message>
        <source>签名打包失败，渠道信息配置错误</source>
        <translation>Signing and packing failed: invalid channel settings</translation>
    </message>
    <message>
        <source>签名打包失败，签名失败</source>
        <translation>Signing and packing failed: signing failed</translation>
    </message>
    <message>
        <source>签名打包失败，多渠道打包失败</source>
        <translation>Signing and packing failed: channel packing failed</translation>
    </message>
    <message>
        <source>文件已改变，请重新添加</source>
        <translation>The file has changed; add it again</translation>
    </message>
    <message>
        <source>无法连接加固服务</source>
        <translation>Cannot reach the hardening service</translation>
    </message>
    <message>
        <source>服务返回无效的状态</source>
        <translation>The service returned an invalid status</translation>
    </message>
    <message>
        <source>%1中...(%2%) 速度: %3</source>
        <translation>%1... (%2%) Speed: %3</translation>
    </message>
</context>
<context>
    <name>VaruServiceReply</name>
    <message>
        <source>证书已过期</source>
        <translation>The certificate has expired</translation>
    </message>
    <message>
        <source>证书尚未生效</source>
        <translation>The certificate is not yet valid</translation>
    </message>
    <message>
        <source>证书上的名称与服务器地址不符</source>
        <translation>The name on the certificate does not match the server address</translation>
    </message>
    <message>
        <source>证书是自签名的</source>
        <translation>The certificate is self-signed</translation>
    </message>
    <message>
        <source>证书链中有自签名的证书</source>
        <translation>The certificate chain holds a self-signed certificate</translation>
    </message>
    <message>
        <source>找不到签发证书的机构</source>
        <translation>The certificate&apos;s issuer cannot be found</translation>
    </message>
    <message>
        <source>无法验证服务器的证书</source>
        <translation>The server&apos;s certificate cannot be verified</translation>
    </message>
    <message>
        <source>证书的用途不可信</source>
        <translation>The certificate is not trusted for this purpose</translation>
    </message>
    <message>
        <source>证书被拒绝用于此用途</source>
        <translation>The certificate is rejected for this purpose</translation>
    </message>
    <message>
        <source>证书已被吊销</source>
        <translation>The certificate has been revoked</translation>
    </message>
    <message>
        <source>证书的签名无效</source>
        <translation>The certificate&apos;s signature is not valid</translation>
    </message>
    <message>
        <source>证书已过期或尚未生效: %1</source>
        <translation>Certificate expired or not yet valid: %1</translation>
    </message>
    <message>
        <source>证书与服务器地址不符: %1</source>
        <translation>Certificate does not match the server address: %1</translation>
    </message>
    <message>
        <source>证书不受信任: %1</source>
        <translation>Certificate not trusted: %1</translation>
    </message>
    <message>
        <source>安全连接失败: %1</source>
        <translation>Secure connection failed: %1</translation>
    </message>
    <message>
        <source>连接停滞：%1 秒内没有任何数据往来</source>
        <translation>The connection stalled: nothing moved for %1 seconds</translation>
    </message>
    <message>
        <source>服务器返回 HTTP %1</source>
        <translation>Server returned HTTP %1</translation>
    </message>
    <message>
        <source>服务器拒绝连接</source>
        <translation>Server refused the connection</translation>
    </message>
    <message>
        <source>找不到服务器</source>
        <translation>Server not found</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>服务器中断了连接</source>
        <translation>Server closed the connection</translation>
    </message>
    <message>
        <source>传输被中断</source>
        <translation>Transfer interrupted</translation>
    </message>
    <message>
        <source>服务器的应答不是HTTP</source>
        <translation>The server&apos;s answer is not HTTP</translation>
    </message>
    <message>
        <source>代理服务器连接失败</source>
        <translation>Cannot connect to the proxy</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>服务器的应答无法解析</source>
        <translation>Cannot parse the server&apos;s reply</translation>
    </message>
    <message>
        <source>服务不接受当前的登录，请重新登录</source>
        <translation>The service does not accept this sign-in. Please sign in again</translation>
    </message>
    <message>
        <source>此账号尚未注册加固服务</source>
        <translation>This account has not registered for the hardening service</translation>
    </message>
    <message>
        <source>服务返回代码 %1</source>
        <translation>Service returned code %1</translation>
    </message>
</context>
<context>
    <name>VaruSettingsController</name>
    <message>
        <source>服务地址须为 http:// 或 https:// 加主机名（和端口）</source>
        <translation>The service address must be http:// or https:// with a host name (and port)</translation>
    </message>
    <message>
        <source>CA证书无法使用：%1</source>
        <translation>CA certificate unusable: %1</translation>
    </message>
    <message>
        <source>无法读取 %1</source>
        <translation>cannot read %1</translation>
    </message>
    <message>
        <source>%1 不是文件</source>
        <translation>%1 is not a file</translation>
    </message>
    <message>
        <source>%1 大于 %2 MB</source>
        <translation>%1 is larger than %2 MB</translation>
    </message>
    <message>
        <source>%1 中没有证书（PEM 或 DER 格式）</source>
        <translation>%1 holds no certificate (PEM or DER)</translation>
    </message>
    <message>
        <source>连接设置保存失败：%1</source>
        <translation>Connection settings not saved: %1</translation>
    </message>
    <message>
        <source>语言设置保存失败：%1</source>
        <translation>Language not saved: %1</translation>
    </message>
    <message>
        <source>保存成功，语言在重新启动后生效</source>
        <translation>Saved; the language changes at the next start</translation>
    </message>
    <message>
        <source>保存成功，新的服务地址在重新登录后使用</source>
        <translation>Saved; the new service address is used from the next sign-in</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>请选择加固包输出目录</source>
        <translation>Choose an output folder for hardened APKs</translation>
    </message>
    <message>
        <source>加固包输出目录不存在</source>
        <translation>The output folder does not exist</translation>
    </message>
    <message>
        <source>Keystore路径不能为空</source>
        <translation>The keystore path is empty</translation>
    </message>
    <message>
        <source>Keystore文件不存在</source>
        <translation>Keystore file not found</translation>
    </message>
    <message>
        <source>Keystore密码不合法</source>
        <translation>Invalid keystore password</translation>
    </message>
    <message>
        <source>Keystore别名不能为空</source>
        <translation>The key alias is empty</translation>
    </message>
    <message>
        <source>Keystore别名密码不合法</source>
        <translation>Invalid key password</translation>
    </message>
    <message>
        <source>配置参数项不能为空</source>
        <translation>The channel list has an empty channel</translation>
    </message>
    <message>
        <source>代理服务器须为 http://主机:端口 或 socks5://主机:端口；需要密码时填在代理账号中，或写作 http://用户名:密码@主机:端口（其中的 / @ : 写作 %2F %40 %3A）</source>
        <translation>The proxy must be http://host:port or socks5://host:port; with a password, fill in the proxy account or write http://user:password@host:port (with / @ : written as %2F %40 %3A)</translation>
    </message>
    <message>
        <source>输出文件名格式 %1 无法使用</source>
        <translation>The output name pattern %1 cannot be used</translation>
    </message>
    <message>
        <source>渠道计划文件无法使用：%1</source>
        <translation>The channel plan cannot be used: %1</translation>
    </message>
</context>
<context>
    <name>VaruSettingsView</name>
    <message>
        <source>基础设置</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>签名设置</source>
        <translation>Signing</translation>
    </message>
    <message>
        <source>多渠道设置</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>打开加固包输出目录</source>
        <translation>Choose the output folder for hardened APKs</translation>
    </message>
    <message>
        <source>加固包输出路径：</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>wexly质量跟踪：</source>
        <translation>wexly quality tracking:</translation>
    </message>
    <message>
        <source>ROVAN运营分析：</source>
        <translation>ROVAN analytics:</translation>
    </message>
    <message>
        <source>任务结束时通知：</source>
        <translation>Notify when a task ends:</translation>
    </message>
    <message>
        <source>跟随系统 / System</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>语言/Language：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Keystore路径：</source>
        <translation>Keystore:</translation>
    </message>
    <message>
        <source>Keystore密码：</source>
        <translation>Keystore password:</translation>
    </message>
    <message>
        <source>Keystore别名：</source>
        <translation>Key alias:</translation>
    </message>
    <message>
        <source>别名密码：</source>
        <translation>Key password:</translation>
    </message>
    <message>
        <source>自动签名：</source>
        <translation>Sign automatically:</translation>
    </message>
    <message>
        <source>配置参数：</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>自动多渠道打包：</source>
        <translation>Pack channels automatically:</translation>
    </message>
    <message>
        <source>Android Name：</source>
        <translation>Channel meta-data name:</translation>
    </message>
    <message>
        <source>渠道包文件名格式，可用变量：{name} {channel} {alias} {versionName} {versionCode} {package} {minSdk} {signed}；留空则为“原包名_渠道.apk”</source>
        <translation>The channel APKs' file names, with the variables {name} {channel} {alias} {versionName} {versionCode} {package} {minSdk} {signed}; empty: &quot;input_channel.apk&quot;</translation>
    </message>
    <message>
        <source>渠道计划：</source>
        <translation>Channel plan:</translation>
    </message>
    <message>
        <source>输出文件名：</source>
        <translation>Output file name:</translation>
    </message>
</context>
<context>
    <name>VaruSignInPage</name>
    <message>
        <source>证书上的名称与服务器地址不符</source>
        <translation>The name on the certificate does not match the server address</translation>
    </message>
    <message>
        <source>证书已过期或尚未生效</source>
        <translation>The certificate has expired or is not yet valid</translation>
    </message>
    <message>
        <source>证书不受信任：找不到签发证书的机构</source>
        <translation>The certificate is not trusted: its issuer is unknown</translation>
    </message>
    <message>
        <source>证书已被吊销</source>
        <translation>The certificate has been revoked</translation>
    </message>
    <message>
        <source>证书的签名算法或密钥强度不足</source>
        <translation>The certificate's signature algorithm or key is too weak</translation>
    </message>
    <message>
        <source>证书无效</source>
        <translation>The certificate is not valid</translation>
    </message>
    <message>
        <source>证书错误：%1</source>
        <translation>Certificate error: %1</translation>
    </message>
</context>
<context>
    <name>VaruSignTool</name>
    <message>
        <source>签名成功</source>
        <translation>Signing done</translation>
    </message>
    <message>
        <source>正在签名中，请稍候再试...</source>
        <translation>Signing in progress; try again later...</translation>
    </message>
    <message>
        <source>参数错误</source>
        <translation>Invalid arguments</translation>
    </message>
    <message>
        <source>Keystore密码错误</source>
        <translation>Wrong keystore password</translation>
    </message>
    <message>
        <source>无法打开APK文件</source>
        <translation>Cannot open the APK</translation>
    </message>
    <message>
        <source>签名失败</source>
        <translation>Signing failed</translation>
    </message>
</context>
<context>
    <name>VaruTitleBar</name>
    <message>
        <source>加固</source>
        <translation>Harden</translation>
    </message>
    <message>
        <source>辅助工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>连接设置无法使用：%1</source>
        <translation>Connection settings unusable: %1</translation>
    </message>
</context>
</TS>
