/*
 * Holds one constant table of fixed words per language and finds a table by its language code. A
 * heading is looked up by its key, not by its English text: even in English, "Summary" reads
 * "Profile" and "Additional" reads "Further experience". The tables contain maps, which are filled
 * during program start-up, so wordsFor must not be called from the static initialisers of other
 * source files. After that nothing changes them, and the pointers handed out stay valid until the
 * program ends.
 */
#include "funcmap/words.h"

namespace vitae {
namespace {

// Every language fills every key; tests/funcmap/words_test.cc holds them to
// the same set.
const Words kEnglish{
    "en",
    {
        {"Achievements", "Achievements"},
        {"Additional", "Further experience"},
        {"Awards", "Awards"},
        {"Certificates", "Certificates"},
        {"Contact", "Contact"},
        {"Courses", "Courses"},
        {"Earlier", "Earlier positions"},
        {"Education", "Education"},
        {"Experience", "Experience"},
        {"Interests", "Interests"},
        {"Languages", "Languages"},
        {"Military", "Military service"},
        {"Present", "Present"},
        {"Projects", "Projects"},
        {"Publications", "Publications"},
        {"References", "References"},
        {"Score", "Score"},
        {"Skills", "Skills"},
        {"Summary", "Profile"},
        {"Volunteer", "Volunteering"},
    },
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
     "Nov", "Dec"},
    "yr",
    "yrs",
    "mo",
    "mos",
};

// The full stop is part of a month's text, as "Jan." has one and "Mai" has none, so code that
// prints a month must not add its own.
const Words kGerman{
    "de",
    {
        {"Achievements", "Erfolge"},
        {"Additional", "Weitere Erfahrung"},
        {"Awards", "Auszeichnungen"},
        {"Certificates", "Zertifikate"},
        {"Contact", "Kontakt"},
        {"Courses", "Kurse"},
        {"Earlier", "Frühere Tätigkeiten"},
        {"Education", "Ausbildung"},
        {"Experience", "Berufserfahrung"},
        {"Interests", "Interessen"},
        {"Languages", "Sprachen"},
        {"Military", "Wehrdienst"},
        {"Present", "heute"},
        {"Projects", "Projekte"},
        {"Publications", "Veröffentlichungen"},
        {"References", "Referenzen"},
        {"Score", "Note"},
        {"Skills", "Kenntnisse"},
        {"Summary", "Profil"},
        {"Volunteer", "Ehrenamt"},
    },
    {"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.",
     "Okt.", "Nov.", "Dez."},
    "Jahr",
    "Jahre",
    "Monat",
    "Monate",
};

// "mois" stands twice because singular and plural are alike. The units are filled by position
// (year, years, month, months_unit), so leaving out one "mois" would still compile but leave the
// plural empty. The apostrophes are U+2019, not the ASCII character.
const Words kFrench{
    "fr",
    {
        {"Achievements", "Réalisations"},
        {"Additional", "Autres expériences"},
        {"Awards", "Distinctions"},
        {"Certificates", "Certifications"},
        {"Contact", "Contact"},
        {"Courses", "Cours"},
        {"Earlier", "Postes antérieurs"},
        {"Education", "Formation"},
        {"Experience", "Expérience professionnelle"},
        {"Interests", "Centres d’intérêt"},
        {"Languages", "Langues"},
        {"Military", "Service militaire"},
        {"Present", "aujourd’hui"},
        {"Projects", "Projets"},
        {"Publications", "Publications"},
        {"References", "Références"},
        {"Score", "Note"},
        {"Skills", "Compétences"},
        {"Summary", "Profil"},
        {"Volunteer", "Bénévolat"},
    },
    {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.",
     "oct.", "nov.", "déc."},
    "an",
    "ans",
    "mois",
    "mois",
};

// Month names differ in length ("may.", "sept."), and "año" has three letters but four bytes in
// UTF-8, so widths cannot be taken from byte counts.
const Words kSpanish{
    "es",
    {
        {"Achievements", "Logros"},
        {"Additional", "Otra experiencia"},
        {"Awards", "Premios"},
        {"Certificates", "Certificaciones"},
        {"Contact", "Contacto"},
        {"Courses", "Cursos"},
        {"Earlier", "Puestos anteriores"},
        {"Education", "Formación"},
        {"Experience", "Experiencia profesional"},
        {"Interests", "Intereses"},
        {"Languages", "Idiomas"},
        {"Military", "Servicio militar"},
        {"Present", "actualidad"},
        {"Projects", "Proyectos"},
        {"Publications", "Publicaciones"},
        {"References", "Referencias"},
        {"Score", "Nota"},
        {"Skills", "Habilidades"},
        {"Summary", "Perfil"},
        {"Volunteer", "Voluntariado"},
    },
    {"ene.", "feb.", "mar.", "abr.", "may.", "jun.", "jul.", "ago.", "sept.",
     "oct.", "nov.", "dic."},
    "año",
    "años",
    "mes",
    "meses",
};

}  // namespace

const std::vector<std::string_view>& languageCodes() {
  // Built on the first call and shared afterwards. A new language needs its code here and its
  // table in the list of wordsFor; neither is derived from the other.
  static const std::vector<std::string_view> codes = {"en", "de", "fr", "es"};
  return codes;
}

const Words* wordsFor(std::string_view code) {
  // The match is on the whole code, so "de-AT" or "DE" finds nothing and gives nullptr.
  for (const Words* words : {&kEnglish, &kGerman, &kFrench, &kSpanish}) {
    if (words->code == code) return words;
  }
  return nullptr;
}

}  // namespace vitae
