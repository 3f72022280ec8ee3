// The player-facing texts in the game's four languages.
//
//   the table      one line per text row: English, Spanish, Portuguese, Russian
//   builtin_text   a cell of it by row and column
//   load_languages the languages grid built from it
//
// Some translations keep a rough or English wording on purpose (row 73 in
// Spanish and Portuguese, row 44 in Portuguese): the game's texts are these
// exact wordings, not polished ones.
#include "core/core.h"

namespace game {

namespace {

// One text in all its languages. Two readers share these rows: load_languages copies them into the
// languages grid, where language_text picks the column of the current language, while builtin_text
// reads them directly and so works without a State or a loaded grid. The column order must match
// language_keys, because only the position ties a text to its language.
struct TextRow {
  // Used directly as the grid row, so it must be at least 1, as row 0 holds the language keys, and
  // below languages_col::rows.
  int row;
  // A row with fewer texts than columns would leave null pointers here, and neither reader tests
  // for them.
  const char* text[languages_col::width];
};

// The numbers may have gaps, as between 11 and 30, but must not repeat: builtin_text returns the
// first match, whereas load_languages lets the last one overwrite the cell.
constexpr TextRow text_rows[] = {
    {1, {"ONLINE", "EN LÍNEA", "ONLINE", "ОНЛАЙН"}},
    {2, {"Host", "Crear", "Criar", "Создать"}},
    {3, {"Join", "Unirse", "Entrar", "Присоединиться"}},
    {4, {"Public", "Pública", "Pública", "Открытая"}},
    {5, {"Back", "Atrás", "Voltar", "Назад"}},
    {6, {"Start", "Comenzar", "Iniciar", "Начать"}},
    {7, {"Enter your name", "Su nombre", "Digite seu nome", "Введите имя"}},
    {8, {"Imposters", "Impostores", "Impostores", "Самозванцы"}},
    {9, {"Max players", "Máx. jugadores", "Máx. jogadores", "Макс. игроков"}},
    {10, {"Total players", "Total de jugadores", "Total de jogadores", "Всего игроков"}},
    {11, {"OFFLINE", "DESCONECTADO", "DESLIGADO", "НЕ В СЕТИ"}},
    {30, {"Players", "Jugadores", "Jogadores", "Игроки"}},
    {31, {"Friends", "Amigos", "Amigos", "Друзья"}},
    {32, {"Imposter", "Impostor", "Impostor", "Самозванец"}},
    {33, {"Crew member", "Tripulante", "Tripulante", "Член экипажа"}},
    {34, {"Who is the imposter?", "¿Quién es el impostor?", "Quem é o impostor?", "Кто самозванец?"}},
    {35, {"Vote ends in", "La votación termina en", "A votação termina em", "Голосование закончится через"}},
    {36, {"Continuing", "Continuando", "Continuando", "Продолжаем"}},
    {37, {"Starting in", "Empieza en", "Começa em", "Начало через"}},
    {38, {" was an imposter.", " era un impostor.", " era um impostor.", " был самозванцем."}},
    {39, {" was not an imposter.", " no era un impostor.", " não era um impostor.", " не был самозванцем."}},
    {40, {"Vote was skipped.", "Se omitió la votación.", "A votação foi pulada.", "Голосование пропущено."}},
    {41, {"Vote was tied.", "La votación quedó empatada.", "A votação empatou.", "Голоса разделились поровну."}},
    {42, {"Victory", "Victoria", "Vitória", "Победа"}},
    {43, {"Defeat", "Derrota", "Derrota", "Поражение"}},
    {44, {"Most players#disconnected", "Jugadores#desconectados", "Jogadores#desconectou", "Игроки#отключены"}},
    {45, {"Waiting for host", "Esperando al anfitrión", "Aguardando o anfitrião", "Ожидание хоста"}},
    {46, {"Leave", "Salir", "Sair", "Выйти"}},
    {47, {"Crew innocent", "Tripulantes inocentes", "Tripulantes inocentes", "Невиновные"}},
    {48, {"Crew killed", "Tripulantes muertos", "Tripulantes mortos", "Убитые"}},
    {49, {"left the game", "abandonó la partida", "saiu do jogo", "покинул игру"}},
    {50, {"Infected", "Infectados", "Infectados", "Заражённые"}},
    {51, {"is infected", "está infectado", "está infectado", "заражён"}},
    {70, {"Recommended", "Recomendado", "Recomendado", "Рекомендуемые"}},
    {71, {"Light distance", "Alcance de la luz", "Alcance da luz", "Дальность света"}},
    {72, {"Voting time", "Tiempo de votación", "Tempo de votação", "Время голосования"}},
    {73, {"Kill cooldown", "Matar enfriamiento", "Kill cooldown", "Перезарядка убийства"}},
    {74, {"Move speed", "Velocidad de movimiento", "Velocidade de movimento", "Скорость движения"}},
    {75, {"Round time", "Tiempo de ronda", "Tempo de rodada", "Время раунда"}},
    {76, {"Kill distance", "Distancia para matar", "Distância de abate", "Дальность убийства"}},
    {80, {"Color", "Color", "Cor", "Цвет"}},
    {81, {"Perk", "Habilidad", "Habilidade", "Навык"}},
    {82, {"Hat", "Sombrero", "Chapéu", "Шляпа"}},
    {83, {"Game", "Partida", "Jogo", "Игра"}},
};

}  // namespace

// The view points at a string literal, so it stays valid for the whole run. Row 30 with column 1
// gives "Jugadores"; row 0 gives an empty view, because the keys are not in the table.
std::string_view builtin_text(int row, int column) {
  if (column < 0 || column >= languages_col::width) return {};
  // The row is searched for, not used as an index, so an unlisted or negative number ends in the
  // empty view.
  for (const TextRow& t : text_rows)
    if (t.row == row) return t.text[column];
  return {};
}

void load_languages(State& s) {
  s.languages = eng::Grid(languages_col::width, languages_col::rows);
  // Row 0 is what language_column compares with State::language to choose a column.
  for (int c = 0; c < languages_col::width; ++c) s.languages.set(c, 0, language_keys[c]);
  for (const TextRow& t : text_rows)
    for (int c = 0; c < languages_col::width; ++c) s.languages.set(c, t.row, t.text[c]);
}

}  // namespace game
