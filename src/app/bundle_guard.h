#pragma once

// Bundles in the data folder that did not come from the package (module
// bundles and lobby bundles the scripts downloaded) carry scripts the client
// runs. With a signing key set (SigningKey(), from the environment's
// HESTREL_BUNDLE_SIGNING_KEY at first use: an Ed25519 public key as 64 hex
// digits), each one must match the SHA-256 in its folder's manifest,
// "bundles.manifest", whose signature "bundles.manifest.sig" the key
// verifies. Without a key they load as they are, and the log says so once.
// Main thread only.

#include <string>

namespace hestrel {

class BundleGuard {
 public:
  // True when the bundle at the data folder's `folder` + `relative` may load
  // (`folder` "" or ending in "/"); a refusal is logged.
  static bool Allows(const std::string& folder, const std::string& relative);
  // Notes that the start-up copy just wrote `file` (a data-folder path, as
  // Allows forms it) from the package. Without a signing key such a file,
  // while nothing rewrites it, is known to be the package's own without
  // reading it again; with a key it is verified all the same.
  static void NoteCopyFromPackage(const std::string& file);
  // The setting; empty: bundles not from the package are not verified.
  static std::string& SigningKey();
  static void ResetForTest();
};

}  // namespace hestrel
