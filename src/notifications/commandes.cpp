#include "notifications/commandes.hpp"

#include "cadre/aiguillage.hpp"

namespace zizuze::notifications {

std::expected<void, std::string> notif_preparer(const NotificationNative&)
{
    return std::unexpected(ERREUR_WINDOWS_SEULEMENT);
}

void notif_afficher(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        // Argument errors come before the platform's refusal.
        NotificationNative n;
        auto titre = x.argument<std::string>("titre");
        if (!titre)
            return std::unexpected(titre.error());
        auto corps = x.argument<std::string>("corps");
        if (!corps)
            return std::unexpected(corps.error());
        auto conversation = x.optionnel<std::string>("conversationId");
        if (!conversation)
            return std::unexpected(conversation.error());
        auto message = x.optionnel<std::string>("messageId");
        if (!message)
            return std::unexpected(message.error());
        auto son = x.optionnel<bool>("son");
        if (!son)
            return std::unexpected(son.error());
        n = {std::move(*titre), std::move(*corps), std::move(*conversation), std::move(*message), *son};
        if (auto r = notif_preparer(n); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void notif_retirer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto conversation = x.argument<std::string>("conversationId");
        if (!conversation)
            return std::unexpected(conversation.error());
        return std::unexpected(ERREUR_WINDOWS_SEULEMENT);
    });
}

void notif_groupes_affiches(cadre::Appel& appel)
{
    appel.reponse.erreur(ERREUR_WINDOWS_SEULEMENT);
}

void notif_fenetre_devant(cadre::Appel& appel)
{
    appel.reponse.valeur(nullptr);
}

} // namespace zizuze::notifications
