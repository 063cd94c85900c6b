#include "cadre/gtk/schemas_gtk.hpp"

#include <cctype>
#include <thread>

#include "cadre/application.hpp"
#include "cadre/pages_locales/pages_locales.hpp"
#include "cadre/url.hpp"

namespace zizuze::cadre::gtk {

RequeteHttp lire_requete(WebKitURISchemeRequest* r, bool* trop_gros)
{
    RequeteHttp q;
    if (const char* m = webkit_uri_scheme_request_get_http_method(r))
        q.methode = m;
    q.uri = webkit_uri_scheme_request_get_uri(r);
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(r)) {
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, h);
        const char* nom = nullptr;
        const char* valeur = nullptr;
        while (soup_message_headers_iter_next(&it, &nom, &valeur))
            q.entetes.emplace_back(nom, valeur);
    }
    if (GInputStream* corps = webkit_uri_scheme_request_get_http_body(r)) {
        // WebKit hands the body over in memory: reading it here does not wait on the page.
        std::size_t lu = 0;
        for (;;) {
            if (trop_gros && lu > PLAFOND_CORPS) {
                *trop_gros = true;
                std::vector<std::uint8_t>().swap(q.corps);
                lu = 0;
                break;
            }
            q.corps.resize(lu + (1 << 20));
            gssize n = g_input_stream_read(corps, q.corps.data() + lu, q.corps.size() - lu, nullptr, nullptr);
            if (n <= 0)
                break;
            lu += static_cast<std::size_t>(n);
        }
        q.corps.resize(lu);
        g_object_unref(corps);
    }
    return q;
}

void finir_requete(WebKitURISchemeRequest* r, coquille::ReponseLocale reponse)
{
    auto* octets = new std::vector<std::uint8_t>(std::move(reponse.corps));
    gsize taille = octets->size();
    GBytes* b = g_bytes_new_with_free_func(octets->data(), taille,
                                           [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, octets);
    GInputStream* flux = g_memory_input_stream_new_from_bytes(b);
    g_bytes_unref(b);
    WebKitURISchemeResponse* rep = webkit_uri_scheme_response_new(flux, static_cast<gint64>(taille));
    g_object_unref(flux);
    webkit_uri_scheme_response_set_status(rep, reponse.statut, nullptr);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [nom, valeur] : reponse.entetes) {
        std::string n = nom;
        for (auto& c : n)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (n == "content-type")
            webkit_uri_scheme_response_set_content_type(rep, valeur.c_str());
        soup_message_headers_append(h, nom.c_str(), valeur.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(rep, h);
    webkit_uri_scheme_request_finish_with_response(r, rep);
    g_object_unref(rep);
}

RepondeurSchema repondeur_pour(WebKitURISchemeRequest* r, const std::shared_ptr<FilePrincipale>& file)
{
    g_object_ref(r);
    // The request is released on the main thread whatever happens to the answer.
    auto requete = std::shared_ptr<WebKitURISchemeRequest>(r, [faible = std::weak_ptr(file)](WebKitURISchemeRequest* q) {
        if (auto f = faible.lock())
            f->poster([q] { g_object_unref(q); });
    });
    return RepondeurSchema([requete, faible = std::weak_ptr(file)](coquille::ReponseLocale reponse) mutable {
        auto f = faible.lock();
        if (!f)
            return;
        f->poster([requete, reponse = std::move(reponse)]() mutable { finir_requete(requete.get(), std::move(reponse)); });
    });
}

bool servir_page_locale(const RequeteHttp& requete, RepondeurSchema& repondeur)
{
    auto a = analyser_url(requete.uri);
    if (!a || a->hote != HOTE_LOCAL)
        return false;
    std::string chemin = a->chemin.empty() ? "/" : a->chemin;
    if (chemin.ends_with('/'))
        chemin += "index.html";
    const pages_locales::Actif* actif = nullptr;
    for (const auto& x : pages_locales::actifs())
        if (x.chemin == chemin)
            actif = &x;
    if (!actif)
        return false;
    auto lancer = [actif, chemin, rep = std::make_shared<RepondeurSchema>(std::move(repondeur))] {
        auto octets = pages_locales::decompresser(actif->brotli);
        if (!octets) {
            rep->repondre(coquille::ReponseLocale{500, {}, {}});
            return;
        }
        rep->repondre(coquille::ReponseLocale{
            200, {{"Content-Type", std::string(pages_locales::type_mime(chemin))}}, std::move(*octets)});
    };
    try {
        std::thread(lancer).detach();
    } catch (const std::system_error&) {
        lancer();
    }
    return true;
}

} // namespace zizuze::cadre::gtk
