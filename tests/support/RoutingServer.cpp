/*
 * Serves both route services from one HTTP server, computing each answer from the query instead of
 * a stored reply. A handler first waits while answers are held, then looks at the failure
 * settings, and only then turns the query into points, the points into a line with midpoints, and
 * the line into an encoded polyline inside hand-built JSON. Coordinates are rounded to whole 1e-5
 * degrees both in the line and in the polyline, so a test can call LineFor itself and compare.
 */
#include "tests/support/RoutingServer.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace testsupport {

namespace {

// Moves the sign into the lowest bit, then writes groups of five bits, lowest first, with 0x20
// marking that more follow. So -1 becomes 1 and is written "@", 1 becomes 2 and is written "A",
// and 16 becomes 32, which needs two characters, "_@".
void EncodeValue(int64_t value, std::string& out) {
  uint64_t v = value < 0 ? ~(static_cast<uint64_t>(value) << 1) : static_cast<uint64_t>(value) << 1;
  while (v >= 0x20) {
    out += static_cast<char>((0x20 | (v & 0x1f)) + 63);
    v >>= 5;
  }
  out += static_cast<char>(v + 63);
}

// Turns "%2C" into a comma and "+" into a space. A "%" with fewer than two characters after it is
// copied as it stands.
std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// Rounds instead of truncating, so a product that lands just below a whole number does not lose a
// unit.
int64_t E5(double degrees) { return std::llround(degrees * 1e5); }

// Seventeen significant digits bring a double back exactly, and a whole value prints without a
// decimal point: 1000.0 gives "1000".
std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

}  // namespace

std::string EncodePolyline(const std::vector<std::vector<int64_t>>& points) {
  std::string out;
  std::vector<int64_t> previous;
  for (const std::vector<int64_t>& point : points) {
    // Growing with zeros makes the first point a difference from the origin; later calls keep the
    // values already there. Points {1,2} and {3,2} give the differences 1, 2, 2, 0, written
    // "ACC?".
    previous.resize(point.size(), 0);
    for (size_t d = 0; d < point.size(); ++d) {
      EncodeValue(point[d] - previous[d], out);
      previous[d] = point[d];
    }
  }
  return out;
}

std::vector<std::string> RoutingServer::QueryValues(const HttpRequest& request, const std::string& key) {
  std::vector<std::string> values;
  std::stringstream query(request.query);
  std::string item;
  while (std::getline(query, item, '&')) {
    size_t eq = item.find('=');
    // The value is decoded only after the split, so an encoded "&" or "=" inside it cannot break
    // the pair apart. An item without "=" is skipped.
    if (eq != std::string::npos && item.substr(0, eq) == key) values.push_back(Decode(item.substr(eq + 1)));
  }
  return values;
}

std::vector<std::pair<double, double>> RoutingServer::RequestedPoints(const HttpRequest& request) {
  std::vector<std::string> texts = QueryValues(request, "point");
  // "from" and "to" count only when the request has no "point" at all; the start then goes before
  // the destinations.
  if (texts.empty()) {
    texts = QueryValues(request, "from");
    for (std::string& to : QueryValues(request, "to")) texts.push_back(to);
  }
  std::vector<std::pair<double, double>> points;
  for (const std::string& text : texts) {
    size_t comma = text.find(',');
    points.emplace_back(std::stod(text.substr(0, comma)), std::stod(text.substr(comma + 1)));
  }
  return points;
}

std::vector<RoutePoint> RoutingServer::LineFor(const std::vector<std::pair<double, double>>& requested) {
  std::vector<RoutePoint> line;
  auto add = [&](double lat, double lon) {
    // Taken before the push, so the size is the index of the point being added: the third point
    // gets 120.
    double elevation = 100 + 10 * static_cast<double>(line.size());
    line.push_back({static_cast<double>(E5(lat)) * 1e-5, static_cast<double>(E5(lon)) * 1e-5, elevation});
  };
  for (size_t j = 0; j < requested.size(); ++j) {
    add(requested[j].first, requested[j].second);
    // The last point has no midpoint after it, so n requested points give 2n - 1 line points: 3
    // give 5.
    if (j + 1 < requested.size())
      add((requested[j].first + requested[j + 1].first) / 2, (requested[j].second + requested[j + 1].second) / 2);
  }
  return line;
}

RoutingServer::RoutingServer() {
  http.route("GET", "/api/1/route", [this](const HttpRequest& request) {
    // Waiting comes before the status is read, so a failure set while answers are held applies to
    // the requests already waiting.
    waitWhileHeld();
    if (graphHopperStatus != 200) return HttpResponse::json(graphHopperStatus, "{\"message\":\"failed\"}");
    std::vector<RoutePoint> line = LineFor(RequestedPoints(request));
    std::vector<std::vector<int64_t>> encoded;
    for (const RoutePoint& p : line)
      encoded.push_back({E5(p.latitude), E5(p.longitude), std::llround(p.elevation * 100)});
    // An empty line is caught here, as its size minus one would wrap to a huge index.
    size_t last = line.empty() ? 0 : line.size() - 1;
    std::string instructions = "{\"sign\":0,\"interval\":[0,1],\"distance\":100,\"time\":10000,\"text\":\"Start\"}";
    // Odd indexes are midpoints and even ones via points. For three requested points last is 4:
    // turns at 1 and 3, a via at 2, and the arrival added after the loop at 4.
    for (size_t i = 1; i < last; ++i) {
      if (i % 2)
        instructions += ",{\"sign\":2,\"interval\":[" + std::to_string(i) + "," + std::to_string(i + 1) +
                        "],\"distance\":100,\"time\":10000,\"text\":\"Turn right\"}";
      else
        instructions += ",{\"sign\":5,\"interval\":[" + std::to_string(i) + "," + std::to_string(i) +
                        "],\"distance\":10,\"time\":1000,\"text\":\"Via\"}";
    }
    instructions += ",{\"sign\":4,\"interval\":[" + std::to_string(last) + "," + std::to_string(last) +
                    "],\"distance\":0,\"time\":0,\"text\":\"Arrive\"}";
    // The totals grow with the number of line segments, not with the real distance: four segments
    // give a distance of 4000 and a time of 240000.
    std::string body = "{\"paths\":[{\"distance\":" + Number(1000.0 * static_cast<double>(last)) +
                       ",\"time\":" + Number(60000.0 * static_cast<double>(last)) + ",\"points\":\"" +
                       EncodePolyline(encoded) + "\",\"instructions\":[" + instructions + "]}]}";
    return HttpResponse::json(200, body);
  });
  http.route("GET", "/directions/v2/route", [this](const HttpRequest& request) {
    waitWhileHeld();
    if (mapQuestStatus != 200) return HttpResponse::json(mapQuestStatus, "{}");
    // This error travels inside an answer with HTTP status 200, so a client finds it only by
    // reading the body.
    if (mapQuestStatusCode != 0)
      return HttpResponse::json(200, "{\"info\":{\"statuscode\":" + std::to_string(mapQuestStatusCode) +
                                         ",\"messages\":[\"" + mapQuestMessage + "\"]}}");
    std::vector<RoutePoint> line = LineFor(RequestedPoints(request));
    std::vector<std::vector<int64_t>> encoded;
    std::string indexes;
    for (size_t i = 0; i < line.size(); ++i) {
      // Two values for each point here, without the elevation the other service sends as a third;
      // a decoder must know which it is reading.
      encoded.push_back({E5(line[i].latitude), E5(line[i].longitude)});
      indexes += (i ? "," : "") + std::to_string(i);
    }
    std::string legs;
    // (size + 1) / 2 recovers the number of requested points, and there is one leg fewer. Five
    // line points mean three requested points, so legs 0 and 1; an empty line gives none.
    for (size_t j = 0; j + 1 < (line.size() + 1) / 2; ++j) {
      legs += std::string(j ? "," : "") + "{\"maneuvers\":[{\"index\":" + std::to_string(2 * j) +
              ",\"turnType\":0,\"narrative\":\"Continue\",\"distance\":0.1,\"time\":10},{\"index\":" +
              std::to_string(2 * j + 1) +
              ",\"turnType\":2,\"narrative\":\"Turn right\",\"distance\":0.1,\"time\":10}]}";
    }
    size_t last = line.empty() ? 0 : line.size() - 1;
    std::string body =
        "{\"info\":{\"statuscode\":0,\"messages\":[]},\"route\":{\"distance\":" + Number(static_cast<double>(last)) +
        ",\"time\":" + Number(60.0 * static_cast<double>(last)) + ",\"shape\":{\"shapePoints\":\"" +
        EncodePolyline(encoded) + "\",\"maneuverIndexes\":[" + indexes + "]},\"legs\":[" + legs + "]}}";
    return HttpResponse::json(200, body);
  });
}

// A held answer would keep the server's connection thread from joining.
RoutingServer::~RoutingServer() { releaseAnswers(); }

void RoutingServer::holdAnswers() {
  std::lock_guard<std::mutex> lock(holdMutex_);
  held_ = true;
}

void RoutingServer::releaseAnswers() {
  {
    std::lock_guard<std::mutex> lock(holdMutex_);
    held_ = false;
  }
  // Notified after the lock is released, so the woken handlers do not at once block on it again.
  holdChanged_.notify_all();
}

void RoutingServer::waitWhileHeld() {
  std::unique_lock<std::mutex> lock(holdMutex_);
  // The wait gives up the mutex while it sleeps, so releaseAnswers can take it. Checking the flag
  // covers spurious wakeups and returns at once when nothing is held.
  holdChanged_.wait(lock, [&] { return !held_; });
}

size_t RoutingServer::graphHopperRequests() const {
  size_t count = 0;
  // The comparison adds 1 or 0; the path must match exactly.
  for (const HttpRequest& r : http.requests()) count += r.path == "/api/1/route";
  return count;
}

size_t RoutingServer::mapQuestRequests() const {
  size_t count = 0;
  for (const HttpRequest& r : http.requests()) count += r.path == "/directions/v2/route";
  return count;
}

}  // namespace testsupport
