#include "host/crypto/rsa_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "host/crypto/rsa_encoder.h"
#include "host/crypto/rsa_key.h"

namespace {

// Key generation is slow; every test of this binary shares two keys.
const secure_string& host_key() {
  static const secure_string key = [] {
    secure_string pem;
    EXPECT_TRUE(generate_rsa_private_key(2048, pem));
    return pem;
  }();
  return key;
}

const secure_string& other_key() {
  static const secure_string key = [] {
    secure_string pem;
    EXPECT_TRUE(generate_rsa_private_key(2048, pem));
    return pem;
  }();
  return key;
}

const std::string SECRET = "sak-Qx7#f0r-the-h0st";

std::string encrypt(const std::string& plain, const secure_string& key, bool base64 = true) {
  RSA_Encoder enc(plain.data(), plain.size(), key.data(), key.size(), base64,
                  RSA_Encoder::OAEP_SHA256);
  EXPECT_TRUE(enc);
  return enc ? std::string(enc.get(), enc.length()) : std::string();
}

bool decrypts(const std::string& cipher, const secure_string& key, std::string* plain = nullptr,
              bool base64 = true, int scheme = RSA_Decoder::OAEP_SHA256) {
  RSA_Decoder dec(cipher.data(), cipher.size(), key.data(), key.size(), base64, scheme);
  if (!dec) {
    EXPECT_EQ(dec.get(), nullptr);
    EXPECT_EQ(dec.length(), 0u);
    return false;
  }
  if (plain) plain->assign(dec.get(), dec.length());
  return true;
}

// A cipher text with the padding this scheme refuses, made with OpenSSL
// directly.
std::string pkcs1_v15_cipher(const std::string& plain, const secure_string& key) {
  BIO* bio = BIO_new_mem_buf(key.data(), static_cast<int>(key.size()));
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
  std::vector<unsigned char> out(EVP_PKEY_get_size(pkey));
  std::size_t n = out.size();
  bool ok =
      ctx && EVP_PKEY_encrypt_init(ctx) > 0 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
      EVP_PKEY_encrypt(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                       plain.size()) > 0;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  EXPECT_TRUE(ok);
  std::string b64(4 * ((n + 2) / 3) + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), out.data(),
                            static_cast<int>(n));
  b64.resize(static_cast<std::size_t>(len));
  return b64;
}

TEST(RSA_Decoder, RoundTripsThroughTheEncoder) {
  std::string cipher = encrypt(SECRET, host_key());
  EXPECT_EQ(cipher.size(), 344u);  // base64 of 256 bytes, one line
  EXPECT_EQ(cipher.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(cipher, encrypt(SECRET, host_key())) << "OAEP is randomised";

  std::string plain;
  ASSERT_TRUE(decrypts(cipher, host_key(), &plain));
  EXPECT_EQ(plain, SECRET);

  // Raw bytes, an empty secret, and base64 wrapped the way tools write it.
  ASSERT_TRUE(decrypts(encrypt(SECRET, host_key(), false), host_key(), &plain, false));
  EXPECT_EQ(plain, SECRET);
  ASSERT_TRUE(decrypts(encrypt("", host_key()), host_key(), &plain));
  EXPECT_EQ(plain, "");
  std::string wrapped = cipher;
  for (std::size_t at = 64; at < wrapped.size(); at += 65)
    wrapped.insert(at, "\n");
  ASSERT_TRUE(decrypts(wrapped + "\n", host_key(), &plain));
  EXPECT_EQ(plain, SECRET);
}

TEST(RSA_Decoder, EncodesForThePublicKeyAlone) {
  std::string public_pem;
  ASSERT_TRUE(rsa_public_key_pem(host_key().data(), host_key().size(), public_pem));
  EXPECT_EQ(public_pem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
  secure_string public_key(public_pem.data(), public_pem.size());
  std::string plain;
  ASSERT_TRUE(decrypts(encrypt(SECRET, public_key), host_key(), &plain));
  EXPECT_EQ(plain, SECRET);
  // A public key cannot decrypt.
  EXPECT_FALSE(decrypts(encrypt(SECRET, host_key()), public_key));
}

TEST(RSA_Decoder, RefusesDamagedOrForeignCipherTexts) {
  const std::string cipher = encrypt(SECRET, host_key());
  std::string flipped = cipher;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  std::string raw = encrypt(SECRET, host_key(), false);

  struct Case {
    const char* what;
    std::string cipher;
    bool base64;
  } cases[] = {
      {"made for another key", encrypt(SECRET, other_key()), true},
      {"cut short", cipher.substr(0, cipher.size() - 4), true},
      {"cut inside a group", cipher.substr(0, cipher.size() - 1), true},
      {"one character changed", flipped, true},
      {"not base64", "this is not base64 at all!", true},
      {"trailing PEM-style footer", cipher + "-----END-----", true},
      {"empty", "", true},
      {"PKCS#1 v1.5 padding", pkcs1_v15_cipher(SECRET, host_key()), true},
      {"raw bytes cut short", raw.substr(1), false},
      {"base64 given as raw bytes", cipher, false},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(decrypts(c.cipher, host_key(), nullptr, c.base64)) << c.what;
}

TEST(RSA_Decoder, RefusesOtherSchemesAndUnusableKeys) {
  const std::string cipher = encrypt(SECRET, host_key());
  for (int scheme : {0, 2, 4, -1})
    EXPECT_FALSE(decrypts(cipher, host_key(), nullptr, true, scheme)) << scheme;

  secure_string cut(host_key().data(), host_key().size() / 2);
  secure_string junk("-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n");
  for (const secure_string& key : {secure_string(), cut, junk})
    EXPECT_FALSE(decrypts(cipher, key)) << key.size();

  RSA_Decoder null_cipher(nullptr, 0, host_key().data(), host_key().size(), true, 1);
  EXPECT_FALSE(null_cipher);
  RSA_Encoder other_scheme(SECRET.data(), SECRET.size(), host_key().data(), host_key().size(), true,
                           2);
  EXPECT_FALSE(other_scheme);
}

TEST(RSA_Encoder, RefusesWhatDoesNotFitTheKey) {
  // OAEP with SHA-256 leaves 256 - 66 bytes of a 2048-bit key for the secret.
  std::string longest(190, 'x');
  EXPECT_TRUE(decrypts(encrypt(longest, host_key()), host_key()));
  std::string too_long(191, 'x');
  RSA_Encoder enc(too_long.data(), too_long.size(), host_key().data(), host_key().size(), true, 1);
  EXPECT_FALSE(enc);
  EXPECT_EQ(enc.get(), nullptr);
}

TEST(RSA_Key, GeneratesUsableKeysOfTheAskedSizeOnly) {
  secure_string pem("unchanged");
  EXPECT_FALSE(generate_rsa_private_key(1024, pem));
  EXPECT_EQ(pem, "unchanged");
  EXPECT_EQ(host_key().rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  EXPECT_NE(host_key(), other_key());
  std::string public_pem = "unchanged";
  EXPECT_FALSE(rsa_public_key_pem("not a key", 9, public_pem));
  EXPECT_EQ(public_pem, "unchanged");
  EXPECT_EQ(HOST_RSA_KEY_BITS, 3072u);
}

}  // namespace
