#!/usr/bin/env bash
# The release's winget and Scoop manifests (tools/windows_manifests.sh):
# the fields each tool's schema requires (winget's manifest schema 1.6.0,
# Scoop's schema.json), the zips' addresses and SHA-256 sums as the release
# folder serves them, Scoop's checkver and autoupdate resolving to the same
# zips; then an install acted out under Wine as each tool does it, from the
# manifest alone: winget unpacks the zip into a package folder and links
# the command alias in its Links folder on PATH, to the nested file; Scoop
# unpacks the extract_dir into the app's version folder and puts a shim
# that starts the bin by its full path on PATH. Started by name from a
# Command Prompt in another folder, each plays the zip's tune, once.
#   usage: windows_manifests.sh LANDSCAPE WAVETOOL RELEASE-FOLDER
source "$(dirname "$0")/lib.sh"
# Scoop's manifest is read as Scoop reads it, as JSON.
command -v jq >/dev/null || { echo "jq is missing: install Debian's package jq"; exit 1; }
release=${files[0]}
windows=$release/windows
winget=$windows/winget
id=Landscape.Landscape

if [ ! -e "$windows/landscape.json" ]; then
    echo "no manifests in $windows: the release was made without LANDSCAPE_RELEASE_URL"
    exit 1
fi
# yaml_value FILE KEY: a top-level (or list item's) scalar, as written.
yaml_value() { sed -n "s/^[- ]*$2: //p" "$1"; }
has_fields() {
    local field missing=()
    for field in "${@:2}"; do
        grep -qE "^[- ]*$field:" "$1" || missing+=("$field")
    done
    [ ${#missing[@]} -eq 0 ] || { echo "     missing: ${missing[*]}"; false; }
}
check "winget: the version manifest's required fields" has_fields "$winget/$id.yaml" \
    PackageIdentifier PackageVersion DefaultLocale ManifestType ManifestVersion
check "winget: the installer manifest's required fields" has_fields "$winget/$id.installer.yaml" \
    PackageIdentifier PackageVersion Installers Architecture InstallerUrl InstallerSha256 InstallerType \
    ManifestType ManifestVersion
check "winget: the default locale's required fields" has_fields "$winget/$id.locale.en-US.yaml" \
    PackageIdentifier PackageVersion PackageLocale Publisher PackageName License ShortDescription \
    ManifestType ManifestVersion
check "winget: the three manifests, one version, one schema version" equals \
    "$(cat "$winget"/*.yaml | sed -n 's/^\(PackageVersion\|ManifestVersion\|PackageIdentifier\): //p' | sort -u | paste -sd' ')" \
    "$(printf '%s\n' 1.6.0 "$(yaml_value "$winget/$id.yaml" PackageVersion)" "$id" | sort -u | paste -sd' ')"
check "winget: a portable program in a zip, as landscape" equals \
    "$(yaml_value "$winget/$id.installer.yaml" InstallerType) $(yaml_value "$winget/$id.installer.yaml" NestedInstallerType) $(yaml_value "$winget/$id.installer.yaml" PortableCommandAlias | sort -u)" \
    "zip portable landscape"
check "winget: both architectures" equals \
    "$(yaml_value "$winget/$id.installer.yaml" Architecture | sort | paste -sd' ')" "x64 x86"
json_holds() { jq -e "$1" "$2" >/dev/null; }
check "scoop: valid JSON with version, homepage, license, description and bin" \
    json_holds '.version and .homepage and .license and .description and .bin' "$windows/landscape.json"
check "scoop: both architectures, each with url and hash" \
    json_holds '.architecture | (.["32bit"].url and .["32bit"].hash and .["64bit"].url and .["64bit"].hash)' \
    "$windows/landscape.json"

serve_folder "$release"
# The folder's address in the manifests: Scoop's homepage.
published=$(jq -r .homepage "$windows/landscape.json")
[ -z "${LANDSCAPE_RELEASE_URL:-}" ] ||
    check "the manifests name the release folder's address" equals "$published" "$LANDSCAPE_RELEASE_URL"
# served URL [CURL-OPTION...]: an address in the manifests, fetched from
# this test's server.
served() { curl -fsS "$address${1#"$published"}" "${@:2}"; }
mkdir zips
for url in $(yaml_value "$winget/$id.installer.yaml" InstallerUrl); do
    zip=zips/$(basename "$url")
    check "winget: $(basename "$url") is served at its address" served "$url" -o "$zip"
    want=$(grep -A1 "InstallerUrl: $url" "$winget/$id.installer.yaml" | sed -n 's/.*InstallerSha256: //p')
    check "winget: its InstallerSha256" equals "$(sha256sum "$zip" | cut -d' ' -f1 | tr a-f A-F)" "$want"
done
for arch in 32bit 64bit; do
    url=$(jq -r ".architecture[\"$arch\"].url" "$windows/landscape.json")
    check "scoop $arch: the zip winget names" test -s "zips/$(basename "$url")"
    check "scoop $arch: its hash" equals "$(sha256sum "zips/$(basename "$url")" | cut -d' ' -f1)" \
        "$(jq -r ".architecture[\"$arch\"].hash" "$windows/landscape.json")"
done
check "every zip's address is in the release folder's windows/" \
    bash -c "! grep -ohE 'https?://[^\"]*[.]zip' '$winget/$id.installer.yaml' '$windows/landscape.json' | grep -v '^${published}windows/'"
# checkver finds the version in SHA256SUMS; autoupdate gives it the same zips.
version=$(jq -r .version "$windows/landscape.json")
found=$(served "$(jq -r .checkver.url "$windows/landscape.json")" |
    REGEX=$(jq -r .checkver.regex "$windows/landscape.json") perl -ne 'if (/$ENV{REGEX}/) { print "$1\n"; exit }')
check "scoop: checkver finds this version" equals "$found" "$version"
for arch in 32bit 64bit; do
    check "scoop $arch: autoupdate's url for this version is the manifest's" equals \
        "$(jq -r ".autoupdate.architecture[\"$arch\"].url" "$windows/landscape.json" | sed "s/\$version/$version/g")" \
        "$(jq -r ".architecture[\"$arch\"].url" "$windows/landscape.json")"
done

start_sound_server
make_wine_prefix
drive=$WINEPREFIX/drive_c
user=$(id -un) # Wine's profile folder
mkdir -p "$drive/elsewhere"
# winget, the 64-bit installer: the zip into its package folder, the alias
# linked to the nested file.
winget_zip=zips/$(basename "$(grep -A1 'Architecture: x64' "$winget/$id.installer.yaml" | sed -n 's/.*InstallerUrl: //p')")
nested=$(grep -A4 'Architecture: x64' "$winget/$id.installer.yaml" | sed -n 's/.*RelativeFilePath: //p' | tr '\\' /)
package=$drive/users/$user/AppData/Local/Microsoft/WinGet/Packages/${id}_Microsoft.Winget.Source_8wekyb3d8bbwe
links=$drive/users/$user/AppData/Local/Microsoft/WinGet/Links
mkdir -p "$package" "$links"
unzip -q "$winget_zip" -d "$package"
ln -s "$package/$nested" "$links/landscape.exe"
# Scoop, the 32-bit one: extract_dir's files into the app's version folder,
# a shim for bin.
scoop_zip=zips/$(basename "$(jq -r '.architecture["32bit"].url' "$windows/landscape.json")")
app=$drive/users/$user/scoop/apps/landscape/$version
mkdir -p "$app" "$drive/scoop-unpack" "$drive/users/$user/scoop/shims"
unzip -q "$scoop_zip" -d "$drive/scoop-unpack"
cp -r "$drive/scoop-unpack/$(jq -r '.architecture["32bit"].extract_dir' "$windows/landscape.json")"/. "$app/"
bin=$(jq -r .bin "$windows/landscape.json")
printf '@"C:\\users\\%s\\scoop\\apps\\landscape\\%s\\%s" %%*\r\n' "$user" "$version" "$bin" \
    >"$drive/users/$user/scoop/shims/landscape.cmd"

declare -A on_path=([winget]="C:\\users\\$user\\AppData\\Local\\Microsoft\\WinGet\\Links"
    [scoop]="C:\\users\\$user\\scoop\\shims")
declare -A tune_of=([winget]="$package/$(dirname "$nested")/s.wav" [scoop]="$app/s.wav")
for tool in winget scoop; do
    start_recording "$tool.wav"
    wine_errors=$work/$tool.err
    (cd "$drive/elsewhere" && WINEPATH=${on_path[$tool]} WINEDEBUG=$wine_errors_only \
        /usr/lib/wine/wine64 cmd /c landscape >"$work/$tool.txt" 2>"$wine_errors") &
    started=$!
    wait_for_player "$tool: started by name, the tune"
    stop_recording
    /usr/lib/wine/wineserver -k
    wait "$started"
    sound_heard "$tool" "$tool.wav" "${tune_of[$tool]}" wine
done

finish
