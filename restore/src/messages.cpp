// The message table of the component (nine ids in seven languages,
// Windows-1252) and the disk prompt.
#include "platform/system.h"
#include "platform/ui.h"
#include "restore/telbrix.h"

#include <array>

namespace telbrix {

namespace {

// Every row needs this many texts. A shorter row would still compile, with null pointers at its
// end, and MessageText would then build a string from null. A new id therefore needs a text in all
// the rows, and a look at TakesNoArgument.
constexpr std::size_t MessageCount = 9;
// The numeric value of Language picks the row, so a new language needs its row at the position of
// its enumerator, not just anywhere in the table.
constexpr std::size_t LanguageCount = 7;

// The English text of id 9, which five languages share.
constexpr const char* LockedFileEnglish =
    "File %s could not be backed up and is probably locked or damaged";

// Rows in the order of TLanguages, columns ids 1 to 9. Accented letters are
// written as hexadecimal escapes, each closing its literal, so that a
// following letter cannot be read as a further hex digit.
constexpr std::array<std::array<const char*, MessageCount>, LanguageCount> Messages = {{
    // Deutsch
    {{
        "Bitte legen Sie die %s. Diskette in das Laufwerk",
        "Zieldatentr\xE4"
        "ger %s nicht leer, bestehende Dateien l\xF6"
        "schen",
        "Die Datei %s besteht bereits, soll sie \xFC"
        "berschrieben werden",
        "Datei %s nicht vorhanden, folgende Dateien bearbeiten",
        "Legen Sie die erste Diskette in das Laufwerk",
        "Bitte legen Sie die %s. Diskette in das Laufwerk - sie wird anschlie\xDF"
        "end formatiert",
        "Legen Sie die erste Diskette in das Laufwerk - sie wird anschlie\xDF"
        "end formatiert",
        "Die eingelegte Diskette ist fehlerhaft, wollen Sie eine andere formatieren",
        "Die Datei %s konnte nicht gesichert werden und ist evtl. gesperrt",
    }},
    // English
    {{
        "Insert the %s. disk in drive",
        "Destination directory %s is not empty, delete its contents",
        "The file %s exists, overwrite",
        "The file %s is missing, continue with other files",
        "Please insert the first disk of the backup set in drive",
        "Insert the %s. disk in drive - it will be formatted first",
        "Please insert the first disk in drive - it will be formatted first",
        "An error occured during format - try another disk",
        LockedFileEnglish,
    }},
    // French
    {{
        "Ins\xE9"
        "rez la disquette %s. dans le lecteur",
        "Le r\xE9"
        "pertoire de destination %s n'est pas vide, voulez-vous supprimer tous les "
        "fichiers",
        "Le fichier %s existe, voulez-vous l'\xE9"
        "craser",
        "Le fichier %s est manquant, voulez-vous continuer avec les autres fichiers",
        "Ins\xE9"
        "rez la premi\xE8"
        "re disquette de backup dans le lecteur",
        "Ins\xE9"
        "rez la disquette %s. dans le lecteur, pour la formater",
        "Ins\xE9"
        "rez la premi\xE8"
        "re disquette \xE0"
        " formater dans le lecteur",
        "Erreur lors du formatage, essayez une nouvelle disquette",
        LockedFileEnglish,
    }},
    // Dutch
    {{
        "Doe de %s. diskette in de diskdrive",
        "Doel directory %s is niet leeg, verwijder de gegevens",
        "Het bestand %s bestaat reeds, overschrijven",
        "Het bestand %s bestaat niet, doorgaan met de andere bestanden",
        "Doe de eerste backupdiskette in de diskdrive",
        "Doe de %s. diskette in de diskdrive - Deze zal eerst geformatteerd worden",
        "Doe de eerste diskette in de diskdrive - Deze zal eerst geformatteerd worden",
        "Er is een fout opgetreden tijdens het formatteren - probeer een andere diskette",
        LockedFileEnglish,
    }},
    // Danish
    {{
        "Inds\xE6"
        "t %s. diskette i drev",
        "Destinations bibliotek %s er ikke tomt, slet indholdet",
        "Filen %s eksisterer, overskriv",
        "Filen %s mangler, forts\xE6"
        "t med de \xF8"
        "vrige filer",
        "Inds\xE6"
        "t den f\xF8"
        "rste diskette af backup-s\xE6"
        "ttet i drevet",
        "Inds\xE6"
        "t %s. diskette i drev - den vil blive formatteret f\xF8"
        "rst ",
        "Inds\xE6"
        "t den f\xF8"
        "rste diskette i drevet, den vil blive formateret",
        "der opstod en fejl under formateringen - inds\xE6"
        "t en anden diskette",
        LockedFileEnglish,
    }},
    // Spanish (0xDF in ids 2, 6 and 7 is part of the texts as shipped)
    {{
        "Inserte el disquete %s en la disquetera",
        "El directorio destino %s no est\xDF"
        " vac\xED"
        "o, \xBF"
        "se borra su contenido?",
        "El fichero %s existe, \xBF"
        "se sobrescribe?",
        "Se ha perdido el fichero %s, \xBF"
        "se contin\xFA"
        "a con los otros ficheros?",
        "Por favor, introduzca el primer disquete para la copia de seguridad en la disquetera.",
        "Introduzca el disquete %s en la disquetera - se formatear\xDF"
        " previamente",
        "Por favor, introduzca el primer disquete en la disquetera - se formatear\xDF"
        " previamente",
        "Ha tenido lugar un error durante el formateo - utilice otro disquete",
        LockedFileEnglish,
    }},
    // Swedish
    {{
        "S\xE4"
        "tt %s. diskett i diskettl\xE4"
        "saren",
        "Destinationskatalogen %s er inte tom, radera inneh\xE5"
        "llet",
        "Filen %s exsisterar, skriv \xF6"
        "ver",
        "Filen %s saknas, forts\xE4"
        "tt med de \xF6"
        "vriga filerna",
        "S\xE4"
        "tt den f\xF6"
        "rsta disketten av s\xE4"
        "kerhetskopian i diskettl\xE4"
        "saren",
        "S\xE4"
        "tt diskett %s. i diskettl\xE4"
        "saren - den kommer f\xF6"
        "rst att formatteras ",
        "S\xE4"
        "tt den f\xF6"
        "rsta disketten i diskettl\xE4"
        "saren, den kommer f\xF6"
        "rsta att formateras ",
        "Det uppstod ett fel under formateringen - s\xE4"
        "tt i en annan diskett",
        LockedFileEnglish,
    }},
}};

// Ids whose text takes no argument.
bool TakesNoArgument(std::uint16_t id) {
    // The texts of these ids hold no %s in any language, while those of the other ids hold exactly
    // one. A translation has to keep to this: a %s added to one of these texts would be shown as
    // it stands.
    return id == 5 || id == 7 || id == 8;
}

} // namespace

// Looks up the text by language and id and puts the argument in place of its %s. In English, id 3
// with "C:\A.TXT" gives "The file C:\A.TXT exists, overwrite". The result keeps the Windows-1252
// bytes of the table; nothing here converts them.
std::string TTelbrix::MessageText(std::uint16_t id, const std::string& argument) const {
    // The cast turns a negative value into a very large one, so the single comparison below covers
    // both ends of the range.
    const auto language = static_cast<std::size_t>(Language);
    // Ids count from 1 and the columns from 0, so id 0 would index before the row. The array's
    // operator [] checks no bounds, which is why this test has to come before the lookup. A bad id
    // or language yields "?" and no exception.
    if (id == 0 || id > MessageCount || language >= LanguageCount) return "?";
    const std::string text = Messages[language][id - 1];
    // The argument is ignored for these ids, so a caller may pass an empty one, as AskForDisk does
    // for id 5.
    if (TakesNoArgument(id)) return text;
    return platform::Format(text, argument);
}

// Asks for the disk numbered DiskNo, through the OnNextDisk handler if one is set, else with a
// message box. The outcome of the box is left in Cancelled, as the method returns nothing.
void TTelbrix::AskForDisk() {
    // A handler replaces the box entirely. Cancelled is not touched on this path, so it keeps its
    // value unless the handler changes it.
    if (OnNextDisk) {
        OnNextDisk(this);
        return;
    }
    // The first disk has a text of its own without a number. For DiskNo 3 the English prompt reads
    // "Insert the 3. disk in drive".
    const std::string text =
        DiskNo == 1 ? MessageText(5, "") : MessageText(1, platform::IntToStr(DiskNo));
    const platform::TModalResult answer = platform::Ui().MessageBox(
        platform::TMsgDlgType::mtConfirmation, text, platform::TMsgDlgButtons::OKCancel);
    // Anything but OK cancels, including a box that was closed without a choice. OK also sets the
    // flag back to false if it was true before.
    Cancelled = answer != platform::TModalResult::mrOK;
}

} // namespace telbrix
