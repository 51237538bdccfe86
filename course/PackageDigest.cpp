#include "PackageDigest.h"

#include "LogQt.h"

#include <QFile>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
struct FileClose
{
    void operator()(FILE* file) const { std::fclose(file); }
};

struct DigestFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const size_t kReadSize = 4096;
// The stream reads ahead in large blocks; the digest is still fed 4096 bytes at a time.
const size_t kStreamBuffer = 128 * 1024;
} // namespace

QString ComputeFileMD5(const QString& filePath)
{
    std::unique_ptr<FILE, FileClose> file(std::fopen(QFile::encodeName(filePath).constData(), "rb"));
    if (!file)
    {
        return QString();
    }
    std::unique_ptr<char[]> streamBuffer(new char[kStreamBuffer]);
    std::setvbuf(file.get(), streamBuffer.get(), _IOFBF, kStreamBuffer);
    struct stat st;
    if (::fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
    {
        return QString();
    }
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    {
        return QString();
    }
    // Read up to the size seen at opening: a file that grows meanwhile is hashed as it was.
    const unsigned long long expected = static_cast<unsigned long long>(st.st_size);
    unsigned long long total = 0;
    char buffer[kReadSize];
    while (total < expected)
    {
        const size_t want = static_cast<size_t>(std::min<unsigned long long>(kReadSize, expected - total));
        const size_t got = std::fread(buffer, 1, want, file.get());
        if (got == 0)
        {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer, got);
        total += got;
    }
    if (std::ferror(file.get()))
    {
        return QString();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

bool IsPackageFileMatchedMD5(const QString& filePath, const QString& md5)
{
    const QString computed = ComputeFileMD5(filePath);
    // Hexadecimal digits compare without case: a service that sends upper case must still match.
    const bool matched = !computed.isEmpty() && computed.compare(md5, Qt::CaseInsensitive) == 0;
    QLOG(2) << "CClassManager::isPackageFileMatchedMD5 Matched: [" << matched << "]\nfilePath " << filePath
            << "\ncalcMD5 " << computed << "\nfileMD5 " << md5;
    return matched;
}
