#include "lecteur/arguments.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zizuze::lecteur {

namespace {

constexpr std::string_view CHAINE_BASE = "yadif=0:-1:1,scale='min(3840,iw)':-2";

std::string transfert_hdr(const SourceConversion& s)
{
    return s.transfert == "arib-std-b67" ? "arib-std-b67" : "smpte2084";
}

std::string chaine_image(const SourceConversion& s, std::string_view encodeur)
{
    std::string c(CHAINE_BASE);
    switch (s.mode_image) {
    case ModeImage::Sdr:
        c += ",format=yuv420p";
        c += fin_chaine_image(encodeur);
        break;
    case ModeImage::VersSdr:
        c += fmt::format(",zscale=tin={}:pin=bt2020:min=bt2020nc:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                         "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p",
                         transfert_hdr(s));
        c += fin_chaine_image(encodeur);
        break;
    case ModeImage::Hdr10:
        c += fmt::format(",format=yuv420p10le,setparams=range=tv:color_primaries=bt2020:color_trc={}:colorspace=bt2020nc",
                         transfert_hdr(s));
        break;
    }
    return c;
}

void ajouter(std::vector<std::string>& a, std::initializer_list<std::string_view> l)
{
    for (auto v : l)
        a.emplace_back(v);
}

} // namespace

std::string trois_decimales(double secondes) { return fmt::format("{:.3f}", secondes); }

std::string echapper_chemin_filtre(std::string_view chemin)
{
    // Every byte kept (a backslash is an ordinary byte of a Linux name): first the option
    // value's escaping (it ends at ":"), then the graph's.
    std::string une;
    for (char c : chemin) {
        if (std::string_view("\\':=%").find(c) != std::string_view::npos)
            une += '\\';
        une += c;
    }
    std::string deux;
    for (char c : une) {
        if (std::string_view("\\'[],;").find(c) != std::string_view::npos)
            deux += '\\';
        deux += c;
    }
    return deux;
}

std::vector<std::string> args_qualite_h264(std::string_view encodeur)
{
    if (encodeur == "h264_nvenc")
        return {"-preset", "p4", "-tune", "hq", "-rc", "vbr", "-cq", "21", "-b:v", "0", "-maxrate", "40M",
                "-bufsize", "80M", "-profile:v", "high", "-forced-idr", "1"};
    if (encodeur == "h264_qsv")
        return {"-preset", "medium", "-global_quality", "22", "-profile:v", "high"};
    if (encodeur == "h264_amf")
        return {"-quality", "balanced", "-rc", "qvbr", "-qvbr_quality_level", "22", "-maxrate", "40M", "-profile:v",
                "high"};
    // Linux's own: the VAAPI device, then the software encoder every PC has.
    if (encodeur == "h264_vaapi")
        return {"-qp", "22", "-profile:v", "high"};
    if (encodeur == "libx264")
        return {"-preset", "veryfast", "-crf", "21", "-maxrate", "40M", "-bufsize", "80M", "-profile:v", "high"};
    return {"-b:v", "15M", "-profile:v", "high"};
}

std::vector<std::string> args_avant_entree(std::string_view encodeur)
{
    if (encodeur == "h264_vaapi")
        return {"-vaapi_device", "/dev/dri/renderD128"};
    return {};
}

std::string_view fin_chaine_image(std::string_view encodeur)
{
    return encodeur == "h264_vaapi" ? ",format=nv12,hwupload" : "";
}

void flux_args_audio(const SourceConversion& s, std::vector<std::string>& a)
{
    if (!s.piste_audio)
        return;
    const std::string& codec = *s.piste_audio;
    auto aac = [&] {
        if (s.canaux < 3)
            ajouter(a, {"-c:a", "aac", "-b:a", "192k", "-ac", "2"});
        else
            ajouter(a, {"-c:a", "aac", "-b:a", "384k", "-ac", "6"});
    };
    if (s.audio_aac)
        return aac();
    if (s.audio_compatible) {
        if (codec == "aac" || codec == "mp3")
            return ajouter(a, {"-c:a", "copy"});
        return aac();
    }
    if (codec == "aac" || codec == "ac3" || codec == "eac3" || codec == "mp3")
        return ajouter(a, {"-c:a", "copy"});
    if (s.canaux < 3)
        ajouter(a, {"-c:a", "aac", "-b:a", "192k", "-ac", "2"});
    else
        ajouter(a, {"-c:a", "ac3", "-b:a", "640k", "-ac", "6"});
}

std::vector<std::string> flux_args_ffmpeg(const SourceConversion& s, unsigned audio, std::string_view encodeur,
                                          std::uint64_t n, const std::filesystem::path& dossier)
{
    std::vector<std::string> a{"-hide_banner", "-nostdin", "-loglevel", "warning", "-protocol_whitelist", "file",
                               "-format_whitelist", std::string(DEMUXEURS_LECTEUR)};
    const std::string source = s.chemin.string();
    const std::string piste = fmt::format("0:a:{}?", audio);
    const std::string motif = (dossier / "s%d.ts").string();

    if (s.coupures) {
        const auto& cut = *s.coupures;
        const std::uint64_t l = cut.size();
        const double debut = n < l ? cut[n] : s.duree_s;
        if (n > 0)
            ajouter(a, {"-ss", trois_decimales(debut + 0.135)});
        ajouter(a, {"-copyts", "-i", source, "-map", "0:v:0"});
        if (s.piste_audio)
            ajouter(a, {"-map", piste});
        ajouter(a, {"-sn", "-dn", "-c:v", "copy"});
        flux_args_audio(s, a);
        const std::uint64_t j = std::min<std::uint64_t>(l, n + MORCEAUX_PAR_PASSE);
        // With "-copyts" the segment muxer and "-t" both see the source's own timestamps, not
        // times from the seek point: cut points and the end are written as source times.
        std::vector<std::string> points;
        for (std::uint64_t i = n + 1; i < j; ++i)
            points.push_back(trois_decimales(std::max(cut[i] - 0.1, 0.05)));
        if (j < l)
            ajouter(a, {"-t", trois_decimales(cut[j] - 0.05)});
        ajouter(a, {"-muxdelay", "0", "-muxpreload", "0", "-f", "segment", "-segment_format", "mpegts",
                    "-segment_format_options", "mpegts_copyts=1"});
        if (!points.empty()) {
            std::string liste;
            for (const auto& p : points)
                liste += (liste.empty() ? "" : ",") + p;
            ajouter(a, {"-segment_times", liste});
        } else {
            ajouter(a, {"-segment_time", "999999"});
        }
        ajouter(a, {"-segment_start_number", std::to_string(n), "-reset_timestamps", "0", motif});
        return a;
    }

    const double debut = static_cast<double>(n) * SECONDES_MORCEAU;
    const bool hdr = s.mode_image == ModeImage::Hdr10;
    if (!s.audio_seul && !hdr)
        for (auto& v : args_avant_entree(encodeur))
            a.push_back(std::move(v));
    ajouter(a, {"-ss", trois_decimales(debut), "-i", source});
    if (s.audio_seul) {
        if (s.piste_audio)
            ajouter(a, {"-map", piste});
        ajouter(a, {"-vn", "-sn", "-dn"});
        flux_args_audio(s, a);
    } else {
        std::string chaine = chaine_image(s, hdr ? std::string_view() : encodeur);
        if (s.sous_titres) {
            std::string filtre = "subtitles=filename=" + echapper_chemin_filtre(s.sous_titres->chemin.string());
            if (s.sous_titres->si)
                filtre += fmt::format(":si={}", *s.sous_titres->si);
            chaine = fmt::format("setpts=PTS+{:.3f}/TB,{},{},setpts=PTS-{:.3f}/TB", debut, chaine, filtre, debut);
        }
        if (s.incruste_image) {
            ajouter(a, {"-filter_complex",
                        fmt::format("[0:{}][0:v:0]scale2ref[st][vid];[vid][st]overlay=eof_action=pass:repeatlast=0{},{}[v]",
                                    *s.incruste_image, hdr ? ":format=auto" : "", chaine),
                        "-map", "[v]"});
        } else {
            ajouter(a, {"-map", "0:v:0", "-vf", chaine});
        }
        if (s.piste_audio)
            ajouter(a, {"-map", piste});
        ajouter(a, {"-sn", "-dn"});
        if (hdr) {
            ajouter(a, {"-c:v", "hevc_nvenc", "-preset", "p4", "-tune", "hq", "-rc", "vbr", "-cq", "22", "-b:v", "0",
                        "-maxrate", "60M", "-bufsize", "120M", "-profile:v", "main10", "-forced-idr", "1",
                        "-color_primaries", "bt2020", "-color_trc", transfert_hdr(s), "-colorspace", "bt2020nc",
                        "-color_range", "tv"});
        } else {
            ajouter(a, {"-c:v", encodeur});
            for (auto& v : args_qualite_h264(encodeur))
                a.push_back(std::move(v));
        }
        ajouter(a, {"-force_key_frames", fmt::format("expr:gte(t,n_forced*{})", SECONDES_MORCEAU)});
        flux_args_audio(s, a);
    }
    // A copied track would start at the packet the seek landed on, up to a key-frame interval
    // early: its packets before the segment's start are dropped.
    if (std::find(a.begin(), a.end(), "-c:a") != a.end() && a.back() == "copy")
        ajouter(a, {"-copypriorss", "0"});
    ajouter(a, {"-output_ts_offset", trois_decimales(debut), "-muxdelay", "0", "-f", "hls", "-hls_time", "6",
                "-hls_list_size", "0", "-hls_flags", "temp_file+independent_segments", "-hls_segment_type", "mpegts",
                "-start_number", std::to_string(n), "-hls_segment_filename", motif, (dossier / "ffmpeg.m3u8").string()});
    return a;
}

} // namespace zizuze::lecteur
