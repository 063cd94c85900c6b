// Each native question of the program opened by the GTK backend in a real window under Xvfb,
// in every language the program speaks (and a "C" session, which gets English): its title,
// its words and its buttons are that language's, the backend's own words for what a question
// leaves empty included (buttons, file panel titles). A consent's default is its refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtk/gtk.h>

#include "archives/mod/demarrage.hpp"
#include "cadre/gtk/dialogues_gtk.hpp"
#include "controle/confirmation.hpp"
#include "coquille/systeme.hpp"
#include "fichiers/dialogues.hpp"
#include "mon_pc/question_appairage.hpp"

using namespace zizuze;

namespace {

void parler(const char* lang)
{
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        ::unsetenv(v);
    ::setenv("LANG", lang, 1);
}

// What the window of a question shows.
struct Vu {
    std::string titre, texte;
    std::string ok, annuler;   // the buttons; empty when there is none
    bool refus_par_defaut = false;
};

std::string etiquette(GtkWidget* dialogue, int reponse)
{
    GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialogue), reponse);
    const char* t = b && GTK_IS_BUTTON(b) ? gtk_button_get_label(GTK_BUTTON(b)) : nullptr;
    return t ? t : "";
}

// Opens the question as the program does, reads it from its window once mapped, then closes
// it as refused.
std::optional<Vu> ouvrir(const cadre::DemandeDialogue& d)
{
    GList* avant = gtk_window_list_toplevels();
    bool fini = false;
    cadre::gtk::montrer_dialogue(d, nullptr, [&](cadre::ReponseDialogue) { fini = true; });
    GtkWidget* w = nullptr;
    const gint64 limite = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!w && g_get_monotonic_time() < limite) {
        g_main_context_iteration(nullptr, FALSE);
        GList* apres = gtk_window_list_toplevels();
        for (GList* l = apres; l; l = l->next)
            if (!g_list_find(avant, l->data) && GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
                w = GTK_WIDGET(l->data);
        g_list_free(apres);
    }
    g_list_free(avant);
    if (!w)
        return std::nullopt;
    Vu vu;
    vu.titre = gtk_window_get_title(GTK_WINDOW(w)) ? gtk_window_get_title(GTK_WINDOW(w)) : "";
    if (GTK_IS_MESSAGE_DIALOG(w)) {
        gchar *texte = nullptr, *secondaire = nullptr;
        g_object_get(w, "text", &texte, "secondary-text", &secondaire, nullptr);
        vu.texte = std::string(texte ? texte : "") + "\n" + (secondaire ? secondaire : "");
        g_free(texte);
        g_free(secondaire);
        vu.ok = etiquette(w, GTK_RESPONSE_OK);
        vu.annuler = etiquette(w, GTK_RESPONSE_CANCEL);
        GtkWidget* annuler = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        vu.refus_par_defaut = annuler && gtk_window_get_default_widget(GTK_WINDOW(w)) == annuler;
    }
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
    while (!fini && g_get_monotonic_time() < limite)
        g_main_context_iteration(nullptr, FALSE);
    return vu;
}

struct Attendu {
    const char* lang;
    // the pairing question: title, a line of its text, its two buttons
    const char *appairage, *nom, *autoriser, *refuser;
    // the replace-file question: its text and its buttons
    const char *remplacer_texte, *remplacer, *annuler;
    // the remote-control consent: title and buttons
    const char *controle, *accepter, *decliner;
    // the backend's own words: OK, cancel, and the save, open and folder panels' titles
    const char *ok, *annuler_defaut, *enregistrer, *ouvrir, *dossier;
    // the notification of an extraction cut short
    const char* coupure;
};

constexpr Attendu ATTENDUS[] = {
    {"fr_FR.UTF-8", "Associer un téléphone", "Nom donné par le téléphone : « Pixel »", "Autoriser", "Refuser",
     "« Rapport.docx » existe déjà. Le remplacer ?", "Remplacer", "Annuler",
     "Prise en main à distance", "Accepter", "Refuser",
     "OK", "Annuler", "Enregistrer sous", "Ouvrir", "Choisir un dossier", "Extraction interrompue"},
    {"en_US.UTF-8", "Pair a phone", "Name given by the phone: \u201cPixel\u201d", "Allow", "Deny",
     "\u201cRapport.docx\u201d already exists. Replace it?", "Replace", "Cancel",
     "Remote control", "Accept", "Decline",
     "OK", "Cancel", "Save As", "Open", "Choose a Folder", "Extraction interrupted"},
    {"es_ES.UTF-8", "Vincular un teléfono", "Nombre dado por el teléfono: «Pixel»", "Autorizar", "Rechazar",
     "«Rapport.docx» ya existe. ¿Reemplazarlo?", "Reemplazar", "Cancelar",
     "Control remoto", "Aceptar", "Rechazar",
     "Aceptar", "Cancelar", "Guardar como", "Abrir", "Elegir una carpeta", "Extracción interrumpida"},
    {"de_DE.UTF-8", "Telefon koppeln", "Vom Telefon angegebener Name: \u201ePixel\u201c", "Erlauben", "Ablehnen",
     "\u201eRapport.docx\u201c ist bereits vorhanden. Ersetzen?", "Ersetzen", "Abbrechen",
     "Fernsteuerung", "Annehmen", "Ablehnen",
     "OK", "Abbrechen", "Speichern unter", "Öffnen", "Ordner auswählen", "Entpacken unterbrochen"},
    {"it_IT.UTF-8", "Associa un telefono", "Nome dato dal telefono: «Pixel»", "Autorizza", "Rifiuta",
     "«Rapport.docx» esiste già. Sostituirlo?", "Sostituisci", "Annulla",
     "Controllo remoto", "Accetta", "Rifiuta",
     "OK", "Annulla", "Salva con nome", "Apri", "Scegli una cartella", "Estrazione interrotta"},
    {"C.UTF-8", "Pair a phone", "Name given by the phone: \u201cPixel\u201d", "Allow", "Deny",
     "\u201cRapport.docx\u201d already exists. Replace it?", "Replace", "Cancel",
     "Remote control", "Accept", "Decline",
     "OK", "Cancel", "Save As", "Open", "Choose a Folder", "Extraction interrupted"},
};

} // namespace

TEST(QuestionsNatives, DansChaqueLangueDuProgramme)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "pas d'affichage";
    for (const auto& a : ATTENDUS) {
        SCOPED_TRACE(a.lang);
        parler(a.lang);
        const std::string langue = coquille::langue_systeme();

        auto appairage = ouvrir(mon_pc::question_appairage({"Pixel", true, "telephone-essai"}, langue));
        ASSERT_TRUE(appairage);
        EXPECT_EQ(appairage->titre, a.appairage);
        EXPECT_NE(appairage->texte.find(a.nom), std::string::npos) << appairage->texte;
        EXPECT_NE(appairage->texte.find("telephone-essai"), std::string::npos) << appairage->texte;
        EXPECT_EQ(appairage->ok, a.autoriser);
        EXPECT_EQ(appairage->annuler, a.refuser);
        EXPECT_TRUE(appairage->refus_par_defaut);

        auto remplacement = ouvrir(fichiers::question_remplacement("main", "/tmp/Rapport.docx", "document", langue));
        ASSERT_TRUE(remplacement);
        EXPECT_NE(remplacement->texte.find(a.remplacer_texte), std::string::npos) << remplacement->texte;
        EXPECT_EQ(remplacement->ok, a.remplacer);
        EXPECT_EQ(remplacement->annuler, a.annuler);

        auto prise = ouvrir(controle::question_confirmation(langue, "https://brenza.com", "Léa"));
        ASSERT_TRUE(prise);
        EXPECT_EQ(prise->titre, a.controle);
        EXPECT_NE(prise->texte.find("https://brenza.com"), std::string::npos) << prise->texte;
        EXPECT_EQ(prise->ok, a.accepter);
        EXPECT_EQ(prise->annuler, a.decliner);
        EXPECT_TRUE(prise->refus_par_defaut);

        // A question that names no buttons of its own: a harmless one keeps OK as its default.
        cadre::DemandeDialogue nue;
        nue.sorte = cadre::DemandeDialogue::Sorte::confirmation;
        nue.texte = "?";
        auto defauts = ouvrir(nue);
        ASSERT_TRUE(defauts);
        EXPECT_EQ(defauts->ok, a.ok);
        EXPECT_EQ(defauts->annuler, a.annuler_defaut);
        EXPECT_FALSE(defauts->refus_par_defaut);

        // File panels a caller leaves untitled.
        for (const auto& [sorte, dossiers, titre] :
             {std::tuple{cadre::DemandeDialogue::Sorte::enregistrer, false, a.enregistrer},
              std::tuple{cadre::DemandeDialogue::Sorte::ouvrir, false, a.ouvrir},
              std::tuple{cadre::DemandeDialogue::Sorte::ouvrir, true, a.dossier}}) {
            cadre::DemandeDialogue panneau;
            panneau.sorte = sorte;
            panneau.dossiers = dossiers;
            panneau.nom_propose = "Rapport.docx";
            auto vu = ouvrir(panneau);
            ASSERT_TRUE(vu) << titre;
            EXPECT_EQ(vu->titre, titre);
        }

        archives::ExtractionCoupee coupee;
        coupee.archive = "/tmp/photos.zip";
        coupee.destination = "/tmp/photos";
        coupee.gardes = 3;
        EXPECT_EQ(archives::titre_extraction_coupee(langue), a.coupure);
        EXPECT_NE(archives::texte_extraction_coupee(coupee, langue).find("photos.zip"), std::string::npos);
    }
}
