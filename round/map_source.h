// The rooms' editable sources (assets/maps/*.map) and what the build makes
// of them. Nothing here needs the engine runtime, so the art generator and
// the tests share it.
//
//   source      MapSource: outlines, floors, partitions, placements, views,
//               backgrounds, read from the text format of assets/rooms/README.md
//   raster      WallRaster: which room pixels lie on the wall side
//   pieces      the wall pieces that cover every outline edge on its wall side
//   compiled    CompiledRoom: the room file (JSON) and the outline table
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace world {

// A source mistake: the file, the line and the reason, in one message.
class MapSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Which side of a closed outline is wall: the outer boundary of a map has
// its walls outside, a block of walls inside it has them inside.
enum class WallSide { inside, outside };

struct Outline {
  std::string name;
  WallSide walls = WallSide::inside;
  std::vector<Point> points;  // in outline order; the last joins the first
  int line = 0;               // where the source starts it
};

struct FloorArea {
  std::string style;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // right and bottom exclusive
  int line = 0;
};

// A piece of wall that blocks walking but not sight.
struct Partition {
  bool corner = false;       // a WallCorner, else a stretched Wall
  double x = 0, y = 0;       // top-left of the piece
  double w = 32, h = 32;     // size in room pixels (corners keep 32)
  double xscale = 1, yscale = 1;
  int line = 0;
};

struct Placement {
  int id = 0;
  std::string kind;
  double x = 0, y = 0;
  std::vector<std::pair<std::string, std::string>> values;  // raw: a number or "text"
  int line = 0;
};

struct RoomView {
  int index = 0;
  bool visible = false;
  double x = 0, y = 0;
  int w = 0, h = 0;
  std::string follow;
  int hborder = 0, vborder = 0;
};

// A room background by its table name. `role` says which picture the build
// draws from this source: "floor" (the walkable side), "hull" (the wall
// side) or "" (a picture drawn elsewhere).
struct RoomBackground {
  std::string name;
  double x = 0, y = 0;
  bool tiled = false;
  std::string role;
  int line = 0;
};

// A name written on the overview for people; the game never shows it.
struct Label {
  double x = 0, y = 0;
  std::string text;
};

struct MapSource {
  std::string file;  // for messages
  std::string name;
  int width = 0, height = 0;
  int speed = 60;
  int colour = 0;
  int piece_ids = 190000;  // the first id of the generated wall pieces
  std::vector<RoomView> views;
  std::vector<RoomBackground> backgrounds;
  std::vector<Outline> outlines;
  std::string floor_default;
  std::vector<FloorArea> floors;
  std::vector<Partition> partitions;
  std::vector<Placement> placements;
  std::vector<Label> labels;
};

// Reads one source; throws MapSourceError naming `file`, the line and why.
MapSource parse_map_source(const std::string& text, const std::string& file);
MapSource load_map_source(const std::string& path);

// The sprites the wall pieces wear. The straight piece is a 40 px square
// with its origin at its top-left; the corner piece a 40 px square whose
// mask is the lower-left half below the "\" diagonal, origin at its centre.
inline constexpr int light_piece_size = 40;
inline constexpr int partition_size = 32;

// Raster --------------------------------------------------------------------

// One flag per room pixel: does its centre lie on the wall side of the
// room's outlines (outside an outer boundary, or inside a block)?
class WallRaster {
 public:
  WallRaster(const std::vector<Outline>& outlines, int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  // Pixels outside the room count as wall.
  bool wall(int x, int y) const;
  // Free (non-wall) pixels in [x0, x1) x [y0, y1), clipped to the room.
  int64_t free_in(int x0, int y0, int x1, int y1) const;

 private:
  int w_, h_;
  std::vector<uint8_t> wall_;
  std::vector<int64_t> sat_;  // summed free pixels, (w + 1) x (h + 1)
};

// Whether the point lies inside the closed outline (even-odd).
bool inside_outline(const std::vector<Point>& pts, double x, double y);
// Twice the signed area in screen coordinates: negative for an outline that
// runs counter-clockwise as seen on the screen.
double signed_area2(const std::vector<Point>& pts);

// Pieces ----------------------------------------------------------------------

struct Piece {
  std::string kind;  // "Light", "LightCorner", "Wall", "WallCorner"
  int id = 0;
  double x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
  std::string outline;  // the outline it covers ("" for partitions)
  int edge = -1;        // the outline's edge (from row edge to edge + 1)
};

// The Light and LightCorner pieces that cover every edge of every outline
// on its wall side (see assets/rooms/README.md for the rules), then the
// partitions' Wall and WallCorner pieces; ids from src.piece_ids up.
// Throws MapSourceError when an outline cannot be covered.
std::vector<Piece> make_pieces(const MapSource& src, const WallRaster& raster);

// Compiled --------------------------------------------------------------------

struct CompiledRoom {
  MapSource source;
  std::vector<Piece> pieces;
  std::string room_json;      // the engine's room file, kinds by name
  std::string outlines_tsv;   // outline, row, x, y, walls
};

// Background table names to their numbers (-1 for an unknown name).
using BackgroundNumbers = std::function<int(const std::string&)>;

// The engine's room file: views, backgrounds, the pieces, then the
// placements in source order. Throws MapSourceError for an unknown
// background.
std::string write_room_json(const MapSource& src, const std::vector<Piece>& pieces, const BackgroundNumbers& backgrounds);

// Checks what one file cannot hold wrong (counts, grid and placements are
// the validator's), makes the pieces and writes the room file.
CompiledRoom compile_map(const MapSource& src, const BackgroundNumbers& backgrounds);

// The outline table file read back, outlines in file order.
std::vector<Outline> parse_outlines_tsv(const std::string& text, const std::string& file);

}  // namespace world
