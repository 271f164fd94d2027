// The XML element reader. Characters come through a comment filter that drops <!-- ... -->;
// CDATA sections join the text around them; a few HTML tags without end tags stand alone.
// All state between calls lives in the file value: the look-ahead slot and the filter's
// held characters, so files read side by side do not disturb each other.
#include "zov/builtins/xml_reader.h"

#include <string>
#include <string_view>

#include "zov/builtins/reader_input.h"
#include "zov/core/eval.h"

namespace {

constexpr size_t kXmlTextLimit = 20000;
constexpr const char* kEndOfFile = "EOF";
constexpr const char* kTooLong = "String too long";
constexpr const char* kTooDeep = "xml - Elements nested too deeply";
constexpr char kCdataOpener[] = "[CDATA[";

// Reads past a comment whose "<!--" was just read, up to a '>' that follows exactly two
// '-' in a row (a third '-' starts the count again), or to the end of the file.
void SkipComment(FileValue* file) {
  int32_t dashes = 0;
  for (;;) {
    int32_t c = ReadCharacter(file);
    if (IsEndOfFile(file, c) || (c == '>' && dashes == 2)) return;
    dashes = c == '-' ? (dashes + 1) % 3 : 0;
  }
}

// The next character with comments removed. After a '<' that starts no comment, the '<'
// and then the characters read to find that out are handed back in order.
int32_t FilteredCharacter(FileValue* file) {
  XmlFilterState& filter = file->xml;
  if (filter.replay < filter.heldCount) {
    int32_t c = filter.held[filter.replay++];
    if (filter.replay == filter.heldCount) filter.replay = filter.heldCount = 0;
    return c;
  }
  for (;;) {
    int32_t c = ReadCharacter(file);
    if (c != '<') return c;
    static constexpr char kCommentOpener[] = "!--";
    filter.heldCount = 0;
    for (char expected : std::string_view(kCommentOpener)) {
      int32_t next = ReadCharacter(file);
      filter.held[filter.heldCount++] = next;
      if (next != expected) return '<';
    }
    filter.heldCount = 0;
    SkipComment(file);
  }
}

bool IsEmptyElementName(const std::string& name) {
  static constexpr const char* kNames[] = {"br", "BR", "img", "IMG", "meta", "META", "link", "LINK", "!doctype",
                                           "!DOCTYPE"};
  for (const char* empty : kNames)
    if (name == empty) return true;
  return false;
}

// The leading part of a tag's text that holds no white space: the element's name.
std::string TagName(const std::string& tag) {
  size_t end = 0;
  while (end < tag.size() && static_cast<unsigned char>(tag[end]) >= 33) end++;
  return tag.substr(0, end);
}

class XmlReader {
 public:
  explicit XmlReader(FileValue* file) : file_(file) {}

  RV Read() {
    XmlFilterState& filter = file_->xml;
    if (!filter.started) {
      filter.heldCount = filter.replay = 0;
      Next();
      filter.started = 1;
    }
    RV element = Protect(MakeTuple());
    std::string failure = Element(element, false);
    Pop();
    return failure.empty() ? element : MakeString(failure.c_str());
  }

 private:
  int32_t Next() { return file_->current = FilteredCharacter(file_); }
  int32_t Current() const { return file_->current; }
  bool AtEnd() const { return IsEndOfFile(file_, file_->current); }

  void SkipWhite() {
    while (Current() >= 0 && Current() <= 32 && !AtEnd()) Next();
  }

  std::string EndOfFile() {
    file_->xml.started = 0;
    return kEndOfFile;
  }

  static bool Keep(std::string& text, int32_t c) {
    if (text.size() >= kXmlTextLimit) return false;
    text += static_cast<char>(c);
    return true;
  }

  // Parses one element into tuple; the empty string when it is complete, else why not.
  // in_open_tag: the '<' has been read already and the slot holds the tag's first character.
  std::string Element(RV tuple, bool in_open_tag) {
    if (!in_open_tag) {
      for (; Current() != '<'; Next())
        if (AtEnd()) return EndOfFile();
      Next();
    }
    std::string tag;
    bool in_quotes = false, self_closing = false;
    for (;;) {
      if (AtEnd()) return EndOfFile();
      int32_t c = Current();
      if (c == '>') break;
      if (c == '/' && !in_quotes) {
        self_closing = true;
        Next();
        SkipWhite();
        continue;
      }
      if (c == '"') in_quotes = !in_quotes;
      if (!Keep(tag, c)) return kTooLong;
      self_closing = false;
      Next();
    }
    Next();
    SkipWhite();
    AppendValue(tuple, StringValue(tag));
    std::string name = TagName(tag);
    if (self_closing || (!name.empty() && name[0] == '?') || IsEmptyElementName(name)) return "";
    return Content(tuple, name);
  }

  std::string Content(RV tuple, const std::string& name) {
    std::string text;
    for (;;) {
      if (AtEnd()) return EndOfFile();
      if (Current() != '<') {
        if (!Keep(text, Current())) return kTooLong;
        Next();
        continue;
      }
      // A CDATA section joins the text around it; a tag ends the text run before it.
      if (Next() == '!') {
        if (!CdataOpened()) continue;
        std::string failure = Cdata(text);
        if (!failure.empty()) return failure;
        continue;
      }
      if (!text.empty()) {
        AppendValue(tuple, StringValue(text));
        text.clear();
      }
      if (Current() == '/') return CloseTag(name);
      std::string failure = Child(tuple);
      if (!failure.empty()) return failure;
    }
  }

  // Reads past "[CDATA[" after a '!'; false, with the first character that differs in the
  // slot, when the '!' opens something else.
  bool CdataOpened() {
    for (char expected : std::string_view(kCdataOpener))
      if (Next() != expected) return false;
    Next();
    return true;
  }

  // Adds a CDATA section's characters to text, up to its "]]>".
  std::string Cdata(std::string& text) {
    int32_t brackets = 0;
    for (;; Next()) {
      if (AtEnd()) return EndOfFile();
      if (Current() == ']') {
        brackets++;
        continue;
      }
      bool closes = Current() == '>' && brackets >= 2;
      for (int32_t i = closes ? 2 : 0; i < brackets; i++)
        if (!Keep(text, ']')) return kTooLong;
      brackets = 0;
      if (closes) {
        Next();
        return "";
      }
      if (!Keep(text, Current())) return kTooLong;
    }
  }

  std::string Child(RV tuple) {
    if (depth_ == kXmlNestingLimit) return kTooDeep;
    RV child = MakeTuple();
    AppendValue(tuple, child);
    depth_++;
    std::string failure = Element(child, true);
    depth_--;
    return failure;
  }

  std::string CloseTag(const std::string& name) {
    std::string closing;
    for (; Current() != '>'; Next()) {
      if (AtEnd()) return EndOfFile();
      if (!Keep(closing, Current())) return kTooLong;
    }
    Next();
    SkipWhite();
    if (closing.compare(1, std::string::npos, name) == 0) return "";
    return "xml - Opening tag " + name + ", doesn't match closing tag " + closing;
  }

  FileValue* file_;
  int32_t depth_ = 0;
};

}  // namespace

RV ReadXmlElement(FileValue* file) { return XmlReader(file).Read(); }

RV XmlNode(Operand* operand, Operand*) {
  FileValue* file = ReaderFileArgument(operand, "xml requires file object", "xml Attempt to read from closed file");
  RV result = ReadXmlElement(file);
  Pop();
  return result;
}
