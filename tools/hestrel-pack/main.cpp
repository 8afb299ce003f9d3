// hestrel-pack: makes a bundle from a folder and lists a bundle's assets.
//
//   hestrel-pack make SRC_DIR OUT.u3d [--root PREFIX] [--name-header]
//   hestrel-pack list BUNDLE [--name-header]
//   hestrel-pack keygen PREFIX            PREFIX.key (private), PREFIX.pub
//   hestrel-pack sign FOLDER --key PREFIX.key
//
// sign writes FOLDER/bundles.manifest (a line "<sha256>  <path>" for every
// .u3d file under FOLDER, by relative path) and bundles.manifest.sig, its
// Ed25519 signature; the client checks downloaded bundles against them when
// its signing key is set (docs/bundles.md).
//
// A bundle is a zip archive whose entries are the folder's files at their
// lower-cased relative paths, stored uncompressed, in name order, with a
// fixed time stamp, so the same folder always gives the same bytes.
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "base/encryption_file.h"

namespace fs = std::filesystem;

namespace {

// Changes A to Z only, since the program sets no locale, so the bytes of UTF-8 names pass through.
// The cast to unsigned char is needed because std::tolower is undefined for negative values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// An empty file gives an empty vector; a file that can't be opened throws, and main turns that
// into an error line and exit status 1.
std::vector<char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("can't read {}", path.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any file already at the path. The parent folder has to exist, which is why Make creates
// it first. Binary mode keeps the bytes as given, which both archives and signed text need.
void WriteAll(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(fmt::format("can't write {}", path.string()));
}

// The zip archive of `folder` in memory.
std::vector<char> Pack(const fs::path& folder, const std::string& root) {
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    // The root is lower-cased along with the path: root "Assets/Lua/" and file "UI/Main.lua" give
    // the entry "assets/lua/ui/main.lua". The original path is kept beside it, because the file is
    // still read under its own spelling.
    files.emplace_back(Lower(root + fs::relative(e.path(), folder).generic_string()), e.path());
  }
  // Directory iteration has no fixed order, so sorting is what makes the output repeatable. It
  // also puts equal names side by side, so comparing neighbours finds every clash: "A.png" and
  // "a.png" both become "a.png" and stop the run.
  std::sort(files.begin(), files.end());
  for (std::size_t i = 1; i < files.size(); ++i)
    if (files[i].first == files[i - 1].first)
      throw std::runtime_error(fmt::format("two files are both {} in lower case", files[i].first));

  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &ze);
  if (!archive) throw std::runtime_error(fmt::format("can't make an archive: {}", zip_error_strerror(&ze)));
  // zip_close gives up the archive's own reference to the target. This extra one keeps the
  // finished bytes readable afterwards, and is released by the zip_source_free at the end.
  zip_source_keep(target);
  std::vector<std::vector<char>> contents;  // libzip reads them at close
  contents.reserve(files.size());
  for (const auto& [name, path] : files) {
    contents.push_back(ReadAll(path));
    // The final 0 leaves the buffer's ownership here: libzip neither copies nor frees it, so
    // contents must stay alive and unchanged until zip_close has returned.
    zip_source_t* src = zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
    const zip_int64_t index = src ? zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it still belongs
      // to this function.
      if (src) zip_source_free(src);
      throw std::runtime_error(fmt::format("can't add {}: {}", name, zip_strerror(archive)));
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 315532800, 0);  // 1980-01-01
  }
  if (zip_close(archive) != 0) throw std::runtime_error(fmt::format("can't write the archive: {}", zip_strerror(archive)));
  // After zip_close the target holds the written archive. Its length is found by seeking to the
  // end, then the position goes back to the start for the read.
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::vector<char> out(static_cast<std::size_t>(std::max<zip_int64_t>(size, 0)));
  zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  return out;
}

// Always two digits a byte, so 10 becomes "0a" and not "a"; FromHex depends on that fixed width.
std::string Hex(const unsigned char* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += fmt::format("{:02x}", p[i]);
  return out;
}

// Reverses Hex, first dropping trailing white space such as the newline Keygen writes after the
// digits. "0aff" gives the bytes 10 and 255.
std::vector<unsigned char> FromHex(std::string hex) {
  while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.back()))) hex.pop_back();
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

int Keygen(const std::string& prefix) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                   EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
    throw std::runtime_error("can't make an Ed25519 key");
  // From here the smart pointer owns the key, so it is freed even when one of the writes below
  // throws.
  PKey key(raw, EVP_PKEY_free);
  unsigned char priv[32], pub[32];
  // Each length goes in as the buffer's capacity and comes back as the number of bytes written, 32
  // for an Ed25519 key.
  std::size_t np = sizeof priv, nq = sizeof pub;
  EVP_PKEY_get_raw_private_key(key.get(), priv, &np);
  EVP_PKEY_get_raw_public_key(key.get(), pub, &nq);
  const std::string p = Hex(priv, np) + "\n", q = Hex(pub, nq) + "\n";
  WriteAll(prefix + ".key", {p.begin(), p.end()});
  fs::permissions(prefix + ".key", fs::perms::owner_read | fs::perms::owner_write);
  WriteAll(prefix + ".pub", {q.begin(), q.end()});
  std::cout << fmt::format("{}.key (keep it private), {}.pub (the client's signing key setting)\n", prefix, prefix);
  return 0;
}

int Sign(const fs::path& folder, const fs::path& keyFile) {
  const std::vector<char> keyText = ReadAll(keyFile);
  const std::vector<unsigned char> priv = FromHex({keyText.begin(), keyText.end()});
  // OpenSSL returns null unless it gets exactly 32 bytes, so a key file of the wrong length ends
  // at the check below.
  PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, priv.data(), priv.size()), EVP_PKEY_free);
  if (!key) throw std::runtime_error(fmt::format("{} holds no Ed25519 private key", keyFile.string()));
  std::vector<std::string> files;
  // Matches the extension exactly, in lower case. The manifest and its signature have other
  // extensions, so signing a folder again doesn't list the earlier output.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ".u3d") files.push_back(fs::relative(e.path(), folder).generic_string());
  // Sorted so that the manifest's text, and with it the signature, depends on the bundles and not
  // on the order the folder is read in.
  std::sort(files.begin(), files.end());
  std::string manifest;
  for (const std::string& f : files) {
    const std::vector<char> bytes = ReadAll(folder / f);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    // 64 hex digits, two spaces, the path relative to the folder and a newline.
    manifest += Hex(md, n) + "  " + f + "\n";
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[64];
  std::size_t ns = sizeof sig;
  // Ed25519 hashes internally, so the digest argument must be null, and OpenSSL signs the whole
  // message in one call, with no update steps.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &ns, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) != 1)
    throw std::runtime_error("can't sign the manifest");
  // These are exactly the bytes that were signed; changing even a line ending afterwards
  // invalidates the signature.
  WriteAll(folder / "bundles.manifest", {manifest.begin(), manifest.end()});
  const std::string s = Hex(sig, ns) + "\n";
  WriteAll(folder / "bundles.manifest.sig", {s.begin(), s.end()});
  std::cout << fmt::format("{}: {} bundles signed\n", (folder / "bundles.manifest").string(), files.size());
  return 0;
}

int Make(const fs::path& folder, const fs::path& out, std::string root, bool header) {
  // Pack simply joins root and path, so the slash is added here: "assets/lua" becomes
  // "assets/lua/". An empty root stays empty and puts the entries at the top level.
  if (!root.empty() && root.back() != '/') root += '/';
  // Looks for ".." anywhere in the text, so a name like "a..b" is refused too.
  if (!root.empty() && (root.find("..") != std::string::npos || root.front() == '/')) throw std::runtime_error("--root must be a relative folder inside the bundle");
  std::vector<char> bytes = Pack(folder, root);
  if (header) {
    // Made from the file name without its folder. List derives the header's length from the
    // bundle's name in the same way.
    const std::string h = hestrel::EncryptionFile::NameHeader(out.filename().string());
    bytes.insert(bytes.begin(), h.begin(), h.end());
  }
  // A bare name such as "out.u3d" has no parent, and there is then nothing to create.
  if (out.has_parent_path()) fs::create_directories(out.parent_path());
  WriteAll(out, bytes);
  return 0;
}

int List(const fs::path& bundle, bool header) {
  std::vector<char> bytes = ReadAll(bundle);
  if (header) {
    const std::size_t h = hestrel::EncryptionFile::NameHeader(bundle.filename().string()).size();
    // Equal length is refused as well, since nothing would be left to open as an archive.
    if (bytes.size() <= h) throw std::runtime_error(fmt::format("{} is no longer than its name header", bundle.string()));
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(h));
  }
  zip_error_t ze;
  zip_error_init(&ze);
  // The archive reads straight from bytes, which therefore has to outlive it.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  // ZIP_CHECKCONS adds stricter consistency checks, so a damaged archive is reported and not
  // listed. Once the open succeeds the archive owns src; when it fails, src is freed below.
  zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!archive) {
    if (src) zip_source_free(src);
    throw std::runtime_error(fmt::format("{} is no bundle: {}", bundle.string(), zip_error_strerror(&ze)));
  }
  const zip_int64_t n = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0)
      std::cout << fmt::format("{}\t{}\n", st.name, st.size);
  }
  // Closes without writing anything back, and releases src too.
  zip_discard(archive);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"hestrel-pack: makes resource bundles (zip archives) and lists them"};
  // Exactly one subcommand must be given, which is why the last return in the try block can assume
  // list.
  app.require_subcommand(1);
  // make and sign share folder, and make and list share header; this works because only one
  // subcommand runs at a time.
  std::string folder, out, bundle, root;
  bool header = false;
  CLI::App* make = app.add_subcommand("make", "packs every file of a folder into a bundle");
  make->add_option("folder", folder, "the folder to pack")->required()->check(CLI::ExistingDirectory);
  make->add_option("out", out, "the bundle file to write")->required();
  make->add_option("--root", root, "folder the entries go under inside the bundle (a script bundle "
                                   "named lua.u3d keeps its scripts under \"assets/lua/\")");
  make->add_flag("--name-header", header, "put the name header in front (a list marked [Encryption])");
  CLI::App* list = app.add_subcommand("list", "lists a bundle's asset paths and sizes");
  list->add_option("bundle", bundle, "the bundle file")->required()->check(CLI::ExistingFile);
  list->add_flag("--name-header", header, "the bundle carries a name header");
  std::string prefix, keyFile;
  CLI::App* keygen = app.add_subcommand("keygen", "makes an Ed25519 key pair for signing manifests");
  keygen->add_option("prefix", prefix, "writes PREFIX.key and PREFIX.pub")->required();
  CLI::App* sign = app.add_subcommand("sign", "writes and signs the manifest of a folder's bundles");
  sign->add_option("folder", folder, "the folder whose .u3d files are listed")->required()->check(CLI::ExistingDirectory);
  sign->add_option("--key", keyFile, "the private key file (hestrel-pack keygen)")->required()->check(CLI::ExistingFile);
  // Returns from main on a parsing error or a help request, so the commands below only see
  // arguments that passed their checks.
  CLI11_PARSE(app, argc, argv);
  try {
    if (*make) return Make(folder, out, root, header);
    if (*keygen) return Keygen(prefix);
    if (*sign) return Sign(folder, keyFile);
    return List(bundle, header);
  } catch (const std::exception& e) {
    std::cerr << "hestrel-pack: " << e.what() << "\n";
    return 1;
  }
}
