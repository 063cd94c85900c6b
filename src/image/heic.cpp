#include "image/heic.hpp"

#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <jpeglib.h>
#include <libheif/heif.h>

namespace zizuze::image {

namespace {

struct LibererContexte {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct LibererPoignee {
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
};
struct LibererImage {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

std::string cause(const heif_error& e)
{
    return e.message && *e.message ? e.message : "erreur inconnue";
}

// libjpeg reports its errors through a callback that must not return.
struct ErreurJpeg {
    jpeg_error_mgr mgr{};
    std::jmp_buf retour{};
    char message[JMSG_LENGTH_MAX] = {};
};

void sortie_erreur_jpeg(j_common_ptr c)
{
    auto* e = reinterpret_cast<ErreurJpeg*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->retour, 1);
}

// Kept apart from anything with a destructor: longjmp skips them.
bool encoder(const std::uint8_t* pixels, int pas, int largeur, int hauteur, unsigned char** sortie,
             unsigned long* taille, ErreurJpeg& erreur)
{
    jpeg_compress_struct c{};
    c.err = jpeg_std_error(&erreur.mgr);
    erreur.mgr.error_exit = sortie_erreur_jpeg;
    if (setjmp(erreur.retour)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, sortie, taille);
    c.image_width = static_cast<JDIMENSION>(largeur);
    c.image_height = static_cast<JDIMENSION>(hauteur);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, QUALITE_JPEG_HEIC, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        auto* ligne = const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(c.next_scanline) * pas);
        jpeg_write_scanlines(&c, &ligne, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> heic_en_jpeg(std::span<const std::uint8_t> heic)
{
    static std::once_flag init;
    std::call_once(init, [] { heif_init(nullptr); });
    if (heic.empty())
        return std::unexpected("HEIC illisible : fichier vide");

    std::unique_ptr<heif_context, LibererContexte> ctx(heif_context_alloc());
    if (!ctx)
        return std::unexpected("HEIC illisible : mémoire insuffisante");
    heif_error e = heif_context_read_from_memory_without_copy(ctx.get(), heic.data(), heic.size(), nullptr);
    if (e.code != heif_error_Ok)
        return std::unexpected("HEIC illisible : " + cause(e));
    heif_image_handle* p = nullptr;
    e = heif_context_get_primary_image_handle(ctx.get(), &p);
    if (e.code != heif_error_Ok)
        return std::unexpected("HEIC illisible : " + cause(e));
    std::unique_ptr<heif_image_handle, LibererPoignee> poignee(p);
    heif_image* i = nullptr;
    e = heif_decode_image(poignee.get(), &i, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    if (e.code != heif_error_Ok)
        return std::unexpected("HEIC illisible : " + cause(e));
    std::unique_ptr<heif_image, LibererImage> image(i);

    int pas = 0;
    const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &pas);
    const int largeur = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int hauteur = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || largeur <= 0 || hauteur <= 0 || pas < largeur * 3)
        return std::unexpected("HEIC illisible : image vide");

    unsigned char* sortie = nullptr;
    unsigned long taille = 0;
    ErreurJpeg erreur;
    bool ok = encoder(pixels, pas, largeur, hauteur, &sortie, &taille, erreur);
    std::unique_ptr<unsigned char, decltype(&std::free)> tampon(sortie, &std::free);
    if (!ok)
        return std::unexpected(std::string("conversion HEIC impossible : ") + erreur.message);
    return std::vector<std::uint8_t>(sortie, sortie + taille);
}

} // namespace zizuze::image
