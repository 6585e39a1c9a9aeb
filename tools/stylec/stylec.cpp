// stylec: compiles a map style written in protocol-buffer text format into a style file.
//
//   stylec --schema mbs.desc [--sprites LIST] style.txtpb out.mbs[.gz|.xz]
//
// The schema is the descriptor set of gen/style/mbs.proto (protoc --descriptor_set_out),
// so styles are checked against the very messages the loader reads: a misspelt field, a
// wrong type or an unknown enum name stops the compile with its line and column. LIST names one PNG
// file per line; each <name>@<scale>x.png is added as the sprite <name> at that screen
// scale, in name and scale order. The output is compressed by its extension and written only when the whole
// compile succeeds.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/FileStream.h"
#include "tools/cli/CommandLine.h"

namespace fs = std::filesystem;
namespace pb = google::protobuf;

namespace {

// A style passes through one in-memory message: main builds the message type from the schema's
// descriptors, the text parser fills it, AddSprites appends the pictures, and WriteOutput stores
// the serialized bytes. Nothing touches the output path until all the earlier steps have
// succeeded. The reading and parsing helpers print their own errors, so main just exits with 1
// after them. ReadAll is shared by the schema, the style text, the sprite list and the pictures;
// it appends to its string, so callers pass an empty one.
bool ReadAll(const std::string& path, std::string* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char chunk[65536];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, count);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// Passes the text parser's complaints to stderr under the style's path. Errors make the parse
// fail; warnings are printed and the compile goes on.
class ErrorPrinter : public pb::io::ErrorCollector {
 public:
  explicit ErrorPrinter(std::string path) : path_(std::move(path)) {}
  void AddError(int line, pb::io::ColumnNumber column, const std::string& message) override {
    std::fprintf(stderr, "%s:%d:%d: error: %s\n", path_.c_str(), line + 1, column + 1, message.c_str());
  }
  void AddWarning(int line, pb::io::ColumnNumber column, const std::string& message) override {
    std::fprintf(stderr, "%s:%d:%d: warning: %s\n", path_.c_str(), line + 1, column + 1, message.c_str());
  }

 private:
  std::string path_;
};

struct SpriteFile {
  std::string name;
  float scale;
  fs::path path;
};

// "<name>@<scale>x.png"; false for any other file name.
bool ParseSpriteFileName(const fs::path& path, SpriteFile* sprite) {
  if (path.extension() != ".png") return false;
  std::string stem = path.stem().string();
  // Searching from the right lets a sprite name contain '@' itself: "a@b@2x" is the sprite "a@b"
  // at scale 2.
  size_t at = stem.rfind('@');
  if (at == std::string::npos || at == 0 || stem.back() != 'x') return false;
  std::string scale = stem.substr(at + 1, stem.size() - at - 2);
  char* end = nullptr;
  float value = std::strtof(scale.c_str(), &end);
  // strtof stops at the first character it cannot use, so the end check refuses "2y". An empty
  // scale would pass that check and is tested separately, and !(value > 0) refuses NaN along with
  // zero and negative scales.
  if (scale.empty() || *end != '\0' || !(value > 0)) return false;
  *sprite = {stem.substr(0, at), value, path};
  return true;
}

// Appends a sprite for each non-empty line; one badly named file fails the whole list. The
// pictures themselves are not opened until AddSprites.
bool ReadSpriteList(const std::string& path, std::vector<SpriteFile>* sprites) {
  std::string list;
  if (!ReadAll(path, &list)) {
    std::fprintf(stderr, "stylec: cannot read %s\n", path.c_str());
    return false;
  }
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    // The last line may lack a newline. For "a\nb" the second pass finds none, ends at 3 and sets
    // start to 4, which stops the loop.
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    SpriteFile sprite;
    if (!ParseSpriteFileName(line, &sprite)) {
      std::fprintf(stderr, "stylec: %s: %s is not named <name>@<scale>x.png\n", path.c_str(), line.c_str());
      return false;
    }
    sprites->push_back(sprite);
  }
  return true;
}

// Takes the list by value because it sorts it, which keeps the sprite order in the output
// independent of the order in LIST. Files that agree in both name and scale are each added.
bool AddSprites(std::vector<SpriteFile> sprites, pb::Message* style) {
  std::sort(sprites.begin(), sprites.end(), [](const SpriteFile& a, const SpriteFile& b) {
    return a.name != b.name ? a.name < b.name : a.scale < b.scale;
  });

  const pb::Reflection* reflection = style->GetReflection();
  // The message type is known only at run time, so fields are found by name. The schema must
  // declare "sprites" as a repeated message whose "name" and "png" hold strings or bytes and whose
  // "scale" is a float; renaming one there means changing it here.
  const pb::FieldDescriptor* field = style->GetDescriptor()->FindFieldByName("sprites");
  for (const SpriteFile& sprite : sprites) {
    std::string png;
    if (!ReadAll(sprite.path.string(), &png)) {
      std::fprintf(stderr, "stylec: cannot read %s\n", sprite.path.c_str());
      return false;
    }
    // Appends after any sprites the style text already lists, which stay as they are.
    pb::Message* message = reflection->AddMessage(style, field);
    const pb::Descriptor* type = message->GetDescriptor();
    const pb::Reflection* fields = message->GetReflection();
    fields->SetString(message, type->FindFieldByName("name"), sprite.name);
    fields->SetString(message, type->FindFieldByName("png"), png);
    fields->SetFloat(message, type->FindFieldByName("scale"), sprite.scale);
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::string& bytes) {
  base::FileStream* stream = base::OpenFileStream(path.c_str(), "wb");
  if (!stream) return false;
  // A style with no fields set serializes to zero bytes, which counts as success without a write.
  bool ok = bytes.empty() || stream->write(stream, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // The stream is closed even after a failed write, and a failed close counts as a failure too,
  // since buffered data may reach the disk only then.
  if (stream->close(stream) != 0) ok = false;
  // Removes a partial file so that a later build step cannot take it for a finished style.
  if (!ok) std::remove(path.c_str());
  return ok;
}

constexpr char kTool[] = "stylec";

constexpr char kHelp[] =
    "usage: stylec --schema mbs.desc [--sprites LIST] style.txtpb out.mbs[.gz|.xz]\n"
    "\n"
    "Compiles a map style written in protocol-buffer text format into a style file. The\n"
    "text is checked against the style schema, a descriptor set of gen/style/mbs.proto\n"
    "(protoc --descriptor_set_out); each error names its line and column. The output is\n"
    "compressed by its extension and written only when the whole compile succeeds.\n"
    "\n"
    "options:\n"
    "  --schema FILE    the style schema as a descriptor set (required)\n"
    "  --sprites LIST   a file naming one PNG a line; <name>@<scale>x.png becomes the sprite\n"
    "                   <name> at that screen scale\n"
    "  -h, --help       this help\n"
    "\n"
    "exit status: 0 written; 1 an input could not be read, the style has errors or the\n"
    "output could not be written; 2 the command line is not usable.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string schemaPath, spriteList;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--schema" || arg == "--sprites") {
      // An empty argument is refused like a missing one, so an empty schemaPath or spriteList
      // later means the option was not given.
      if (i + 1 >= argc || !*argv[i + 1]) return cli::UsageError(kTool, arg + " needs a file");
      (arg == "--schema" ? schemaPath : spriteList) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return cli::UsageError(kTool, "unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }
  if (schemaPath.empty()) return cli::UsageError(kTool, "missing --schema: the style schema is needed");
  // Position decides the role: the first file is the source and the second the output, wherever
  // the options stand.
  if (files.size() != 2) return cli::UsageError(kTool, "a style source and an output file are needed");
  const std::string& inputPath = files[0];
  const std::string& outputPath = files[1];

  std::string schemaBytes;
  pb::FileDescriptorSet schema;
  // An empty file parses as a set without any files; the lookup of mbs.MBS below then turns it
  // down.
  if (!ReadAll(schemaPath, &schemaBytes) || !schema.ParseFromString(schemaBytes)) {
    std::fprintf(stderr, "stylec: %s is not a descriptor set\n", schemaPath.c_str());
    return 1;
  }
  pb::DescriptorPool pool;
  // A file builds only when its imports are already in the pool, so the set must list imports
  // before the files that use them. If the file that defines mbs.MBS does not build, the lookup
  // below finds nothing and reports it.
  for (const pb::FileDescriptorProto& file : schema.file()) pool.BuildFile(file);
  const pb::Descriptor* type = pool.FindMessageTypeByName("mbs.MBS");
  if (!type) {
    std::fprintf(stderr, "stylec: %s has no message mbs.MBS\n", schemaPath.c_str());
    return 1;
  }
  // The message relies on the factory's prototype and the pool's descriptors, so the declaration
  // order matters: locals are destroyed in reverse, the message first and the pool last.
  pb::DynamicMessageFactory factory(&pool);
  std::unique_ptr<pb::Message> style(factory.GetPrototype(type)->New());

  std::string text;
  if (!ReadAll(inputPath, &text)) {
    std::fprintf(stderr, "stylec: cannot read %s\n", inputPath.c_str());
    return 1;
  }
  ErrorPrinter errors(inputPath);
  pb::TextFormat::Parser parser;
  parser.RecordErrorsTo(&errors);
  // The collector has already printed each error with its position, so no further message is
  // needed.
  if (!parser.ParseFromString(text, style.get())) return 1;
  std::vector<SpriteFile> sprites;
  if (!spriteList.empty() && !ReadSpriteList(spriteList, &sprites)) return 1;
  if (!AddSprites(std::move(sprites), style.get())) return 1;

  std::string bytes;
  // Serializing comes first in the condition, so a failure there leaves an existing output file
  // untouched.
  if (!style->SerializeToString(&bytes) || !WriteOutput(outputPath, bytes)) {
    std::fprintf(stderr, "stylec: cannot write %s\n", outputPath.c_str());
    return 1;
  }
  return 0;
}
