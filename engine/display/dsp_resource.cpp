// The program's menu resource "KELMORA" in six languages: our own texts, one
// template per language identifier. The engine relies on these positions:
//   0 Game:    [0] the Language popup (placeholder 59999), Back to Game 40004,
//              Exit 40005
//   1 Display: [0] 50001, [1] 50002, [2] 50003, [4] 50004, [6] 50005,
//              [7] the Change Resolution popup (placeholder 59999)
//   2 Sound:   [0] Music 51001, [1] Sound Effects 51002, [3] the Music
//              Quality popup: Low 51003, Medium 51004, High 51005
//   3 Help:    Help Topics 41001, About 41002
#include <cctype>

#include "engine/display/jx_language.h"

namespace {

// Resource names match without regard to case.
int same_name(const char *a, const char *b) {
    // Walks both strings in step and stops at the first pair that differs or at the first
    // terminator. The casts to unsigned char matter because tolower takes an int in the unsigned
    // char range or EOF, and a plain char above 127 can be negative. Both pointers must be
    // non-null.
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return 0;
    // At least one string has ended here, so the two are equal when both stand on their
    // terminator. Without this test a prefix would match: for "KELMOR" against "KELMORA" the loop
    // ends with 0 on one side and 'A' on the other, and the result is 0.
    return *a == *b;
}

// English (0x0409)
const JX_MENU_TEMPLATE_ITEM kEnglish[] = {
    {MF_POPUP, 0, "&Game"},
    {MF_POPUP, 0, "&Language"},
    {MF_END, 59999, "Available Languages"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 40004, "&Back to Game"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40005, "E&xit\tAlt+F4"},
    {MF_POPUP, 0, "&Display"},
    {0, 50001, "&Low-res Fullscreen"},
    {0, 50002, "&High-res Fullscreen"},
    {0, 50003, "&Fullscreen\tF4"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50004, "256 &Colors (Faster)"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50005, "Default &Size"},
    {MF_POPUP | MF_END, 0, "Change &Resolution"},
    {MF_END, 59999, "Available Modes"},
    {MF_POPUP, 0, "&Sound"},
    {0, 51001, "&Music\tF2"},
    {0, 51002, "Sound &Effects\tF3"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP | MF_END, 0, "Music &Quality"},
    {0, 51003, "&Low"},
    {0, 51004, "&Medium"},
    {MF_END, 51005, "&High"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {0, 41001, "&Help Topics"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 41002, "&About Kelmora..."},
    {0, 0, nullptr},
};

// French (0x040C)
const JX_MENU_TEMPLATE_ITEM kFrench[] = {
    {MF_POPUP, 0, "&Jeu"},
    {MF_POPUP, 0, "&Langue"},
    {MF_END, 59999, "Langues disponibles"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 40004, "&Retour au jeu"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40005, "&Quitter\tAlt+F4"},
    {MF_POPUP, 0, "&Affichage"},
    {0, 50001, "Plein écran &basse résolution"},
    {0, 50002, "Plein écran &haute résolution"},
    {0, 50003, "&Plein écran\tF4"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50004, "256 &couleurs (plus rapide)"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50005, "&Taille par défaut"},
    {MF_POPUP | MF_END, 0, "Changer la &résolution"},
    {MF_END, 59999, "Modes disponibles"},
    {MF_POPUP, 0, "&Son"},
    {0, 51001, "&Musique\tF2"},
    {0, 51002, "&Effets sonores\tF3"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP | MF_END, 0, "&Qualité de la musique"},
    {0, 51003, "&Basse"},
    {0, 51004, "&Moyenne"},
    {MF_END, 51005, "&Haute"},
    {MF_POPUP | MF_END, 0, "&Aide"},
    {0, 41001, "&Rubriques d'aide"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 41002, "À &propos de Kelmora..."},
    {0, 0, nullptr},
};

// Spanish (0x040A)
const JX_MENU_TEMPLATE_ITEM kSpanish[] = {
    {MF_POPUP, 0, "&Juego"},
    {MF_POPUP, 0, "&Idioma"},
    {MF_END, 59999, "Idiomas disponibles"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 40004, "&Volver al juego"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40005, "&Salir\tAlt+F4"},
    {MF_POPUP, 0, "&Pantalla"},
    {0, 50001, "Pantalla completa de &baja resolución"},
    {0, 50002, "Pantalla completa de &alta resolución"},
    {0, 50003, "Pantalla &completa\tF4"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50004, "256 &colores (más rápido)"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50005, "&Tamaño predeterminado"},
    {MF_POPUP | MF_END, 0, "Cambiar la &resolución"},
    {MF_END, 59999, "Modos disponibles"},
    {MF_POPUP, 0, "&Sonido"},
    {0, 51001, "&Música\tF2"},
    {0, 51002, "&Efectos de sonido\tF3"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP | MF_END, 0, "&Calidad de la música"},
    {0, 51003, "&Baja"},
    {0, 51004, "&Media"},
    {MF_END, 51005, "&Alta"},
    {MF_POPUP | MF_END, 0, "Ay&uda"},
    {0, 41001, "&Temas de ayuda"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 41002, "&Acerca de Kelmora..."},
    {0, 0, nullptr},
};

// German (0x0407)
const JX_MENU_TEMPLATE_ITEM kGerman[] = {
    {MF_POPUP, 0, "&Spiel"},
    {MF_POPUP, 0, "&Sprache"},
    {MF_END, 59999, "Verfügbare Sprachen"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 40004, "&Zurück zum Spiel"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40005, "&Beenden\tAlt+F4"},
    {MF_POPUP, 0, "&Anzeige"},
    {0, 50001, "Vollbild mit &niedriger Auflösung"},
    {0, 50002, "Vollbild mit &hoher Auflösung"},
    {0, 50003, "&Vollbild\tF4"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50004, "256 &Farben (schneller)"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50005, "&Standardgröße"},
    {MF_POPUP | MF_END, 0, "&Auflösung ändern"},
    {MF_END, 59999, "Verfügbare Modi"},
    {MF_POPUP, 0, "&Ton"},
    {0, 51001, "&Musik\tF2"},
    {0, 51002, "&Soundeffekte\tF3"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP | MF_END, 0, "Musik&qualität"},
    {0, 51003, "&Niedrig"},
    {0, 51004, "&Mittel"},
    {MF_END, 51005, "&Hoch"},
    {MF_POPUP | MF_END, 0, "&Hilfe"},
    {0, 41001, "&Hilfethemen"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 41002, "Ü&ber Kelmora..."},
    {0, 0, nullptr},
};

// Italian (0x0410)
const JX_MENU_TEMPLATE_ITEM kItalian[] = {
    {MF_POPUP, 0, "&Gioco"},
    {MF_POPUP, 0, "&Lingua"},
    {MF_END, 59999, "Lingue disponibili"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 40004, "&Torna al gioco"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40005, "&Esci\tAlt+F4"},
    {MF_POPUP, 0, "&Schermo"},
    {0, 50001, "Schermo intero a &bassa risoluzione"},
    {0, 50002, "Schermo intero ad &alta risoluzione"},
    {0, 50003, "Schermo &intero\tF4"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50004, "256 &colori (più veloce)"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50005, "&Dimensione predefinita"},
    {MF_POPUP | MF_END, 0, "Cambia &risoluzione"},
    {MF_END, 59999, "Modalità disponibili"},
    {MF_POPUP, 0, "&Suono"},
    {0, 51001, "&Musica\tF2"},
    {0, 51002, "&Effetti sonori\tF3"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP | MF_END, 0, "&Qualità della musica"},
    {0, 51003, "&Bassa"},
    {0, 51004, "&Media"},
    {MF_END, 51005, "&Alta"},
    {MF_POPUP | MF_END, 0, "&Aiuto"},
    {0, 41001, "&Argomenti della guida"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 41002, "&Informazioni su Kelmora..."},
    {0, 0, nullptr},
};

// Portuguese (0x0816)
const JX_MENU_TEMPLATE_ITEM kPortuguese[] = {
    {MF_POPUP, 0, "&Jogo"},
    {MF_POPUP, 0, "&Idioma"},
    {MF_END, 59999, "Idiomas disponíveis"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 40004, "&Voltar ao jogo"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40005, "&Sair\tAlt+F4"},
    {MF_POPUP, 0, "&Ecrã"},
    {0, 50001, "Ecrã inteiro de &baixa resolução"},
    {0, 50002, "Ecrã inteiro de &alta resolução"},
    {0, 50003, "Ecrã &inteiro\tF4"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50004, "256 &cores (mais rápido)"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 50005, "&Tamanho predefinido"},
    {MF_POPUP | MF_END, 0, "Alterar a &resolução"},
    {MF_END, 59999, "Modos disponíveis"},
    {MF_POPUP, 0, "&Som"},
    {0, 51001, "&Música\tF2"},
    {0, 51002, "&Efeitos sonoros\tF3"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP | MF_END, 0, "&Qualidade da música"},
    {0, 51003, "&Baixa"},
    {0, 51004, "&Média"},
    {MF_END, 51005, "&Alta"},
    {MF_POPUP | MF_END, 0, "Aj&uda"},
    {0, 41001, "&Tópicos de ajuda"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 41002, "&Acerca de Kelmora..."},
    {0, 0, nullptr},
};

// Ties one name and language pair to its menu rows. The rows are reached through a bare pointer,
// so an entry carries no row count and a reader has to find the end from the rows themselves.
struct RESOURCE {
    // Compared through same_name, so the case written here has no effect on the lookup. It must
    // not be null, as same_name reads it without a check.
    const char *name;
    // Compared as a whole number, with the regional part included: 0x040C finds the French rows,
    // while 0x0C0C, another French identifier, finds none.
    uint32_t language;
    // The rows form a flat list that encodes a tree: MF_POPUP opens a level and MF_END marks the
    // last row of one. In kEnglish, "Available Languages" closes the Language popup, so the
    // separator after it belongs to Game again. "Help" carries both flags, as it is the last
    // top-level entry and has children. The list ends with a row of zeros. Separators also have id
    // 0 and a null text, so a null text alone does not mark the end.
    const JX_MENU_TEMPLATE_ITEM *items;
};

// The language identifiers are distinct, so the order of the entries does not affect a lookup. A
// further language needs a template and an entry here. Its rows must keep the same order, flags
// and ids as the others, because commands are told apart by id and an added or dropped separator
// shifts the positions after it: in Display, 50004 is at [4] just because a separator fills [3].
const RESOURCE kResources[] = {
    {"KELMORA", 0x0409, kEnglish}, {"KELMORA", 0x040C, kFrench},  {"KELMORA", 0x040A, kSpanish},
    {"KELMORA", 0x0407, kGerman},  {"KELMORA", 0x0410, kItalian}, {"KELMORA", 0x0816, kPortuguese},
};

}  // namespace

// Finds the rows by exact language and case-blind name. "kelmora" with 0x0407 gives kGerman. The
// result points to constant static data, so it stays valid for the whole run and the caller must
// not free it.
const JX_MENU_TEMPLATE_ITEM *jx_dsp_menu_language_proc(const char *name, uint32_t language_id) {
    // same_name would read through a null name, so it is turned away before the scan.
    if (!name) return nullptr;
    // The language is tested first, so the strings are compared just for the entry whose language
    // fits. The first match ends the scan.
    for (const RESOURCE &r : kResources)
        if (r.language == language_id && same_name(r.name, name)) return r.items;
    // An unknown name or language gives null with no fall back to English, so a caller that wants
    // a default has to ask again with another identifier.
    return nullptr;
}
