#!/usr/bin/env bash
# The manifests that winget and Scoop install the Windows zips from, written
# beside them into FOLDER (which holds landscape-VERSION-win32.zip and
# -win64.zip, each with one folder of the same name):
#   FOLDER/winget/Landscape.Landscape.yaml                 the version manifest
#   FOLDER/winget/Landscape.Landscape.installer.yaml       both zips, portable
#   FOLDER/winget/Landscape.Landscape.locale.en-US.yaml    the default locale
#   FOLDER/landscape.json                                  Scoop's manifest
# Their addresses are BASE-URL (where the zips are served, ending in /)
# followed by the zip's name; PUBLISHER ("Name <address>") is winget's
# Publisher. A submission to winget-pkgs puts the three files in
# manifests/l/Landscape/Landscape/VERSION/; a Scoop bucket takes
# landscape.json as it is, and its checkver and autoupdate follow the
# release folder's SHA256SUMS.
#   usage: tools/windows_manifests.sh FOLDER VERSION BASE-URL PUBLISHER
set -euo pipefail
folder=$1
version=$2
base=$3
publisher=${4:-}
publisher=${publisher%% <*}
[ -n "$publisher" ] || { echo "winget's manifest names a Publisher: LANDSCAPE_MAINTAINER" >&2; exit 2; }
id=Landscape.Landscape
manifest_version=1.6.0
schema=https://aka.ms/winget-manifest
summary="A five-minute ASCII landscape show for the console, with a tune"

declare -A arch_of=([win32]=x86 [win64]=x64)
sha256_of() { sha256sum "$folder/landscape-$version-$1.zip" | cut -d' ' -f1; }
for flavour in win32 win64; do
    [ -f "$folder/landscape-$version-$flavour.zip" ] || { echo "no landscape-$version-$flavour.zip in $folder" >&2; exit 1; }
done

mkdir -p "$folder/winget"
header() { printf '# yaml-language-server: $schema=%s.%s.%s.schema.json\n\n' "$schema" "$1" "$manifest_version"; }
{
    header version
    cat <<EOF
PackageIdentifier: $id
PackageVersion: $version
DefaultLocale: en-US
ManifestType: version
ManifestVersion: $manifest_version
EOF
} >"$folder/winget/$id.yaml"
{
    header installer
    cat <<EOF
PackageIdentifier: $id
PackageVersion: $version
InstallerType: zip
NestedInstallerType: portable
Installers:
EOF
    for flavour in win64 win32; do
        cat <<EOF
- Architecture: ${arch_of[$flavour]}
  InstallerUrl: ${base}landscape-$version-$flavour.zip
  InstallerSha256: $(sha256_of $flavour | tr a-f A-F)
  NestedInstallerFiles:
  - RelativeFilePath: landscape-$version-$flavour\\landscape.exe
    PortableCommandAlias: landscape
EOF
    done
    cat <<EOF
ManifestType: installer
ManifestVersion: $manifest_version
EOF
} >"$folder/winget/$id.installer.yaml"
{
    header defaultLocale
    cat <<EOF
PackageIdentifier: $id
PackageVersion: $version
PackageLocale: en-US
Publisher: $publisher
PackageName: Landscape
License: MIT
ShortDescription: $summary
Moniker: landscape
Tags:
- ascii-art
- console
- terminal
ManifestType: defaultLocale
ManifestVersion: $manifest_version
EOF
} >"$folder/winget/$id.locale.en-US.yaml"

# Scoop: the zip's own folder is extracted (extract_dir), so that the
# program and its tune sit in the app's folder, and its shim starts it by
# its full path.
cat >"$folder/landscape.json" <<EOF
{
    "version": "$version",
    "description": "$summary",
    "homepage": "${base%windows/}",
    "license": "MIT",
    "architecture": {
        "64bit": {
            "url": "${base}landscape-$version-win64.zip",
            "hash": "$(sha256_of win64)",
            "extract_dir": "landscape-$version-win64"
        },
        "32bit": {
            "url": "${base}landscape-$version-win32.zip",
            "hash": "$(sha256_of win32)",
            "extract_dir": "landscape-$version-win32"
        }
    },
    "bin": "landscape.exe",
    "checkver": {
        "url": "${base}SHA256SUMS",
        "regex": "landscape-([\\\\d.]+)-win64\\\\.zip"
    },
    "autoupdate": {
        "architecture": {
            "64bit": {
                "url": "${base}landscape-\$version-win64.zip",
                "extract_dir": "landscape-\$version-win64"
            },
            "32bit": {
                "url": "${base}landscape-\$version-win32.zip",
                "extract_dir": "landscape-\$version-win32"
            }
        },
        "hash": {
            "url": "\$baseurl/SHA256SUMS"
        }
    }
}
EOF
