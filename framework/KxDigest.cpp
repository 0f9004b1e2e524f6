/*
 * Computes an MD5 digest through OpenSSL's EVP interface, logging and returning a null array when
 * a step fails.
 */
#include "framework/KxDigest.h"

#include "framework/KxLog.h"

#include <openssl/evp.h>

QByteArray KxMD5Digest(const QByteArray &data)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx) {
        KxLog(0, "KxMD5Digest: no digest context");
        return QByteArray();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1
        && EVP_DigestUpdate(ctx, data.constData(), size_t(data.size())) == 1
        && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
    // The context is released before the result is tested, so success and failure both free it.
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        KxLog(0, "KxMD5Digest: digest failed");
        return QByteArray();
    }
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}
