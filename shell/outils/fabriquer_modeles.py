#!/usr/bin/env python3
"""Writes the blank documents hors-ligne/modeles/<langue>/vierge.{docx,xlsx,pptx}.

Office Open XML packages built from plain XML with fixed dates and entry times, so that running
this again gives the same documents. Per language only the Word proofing language and the
sheet name change; pages are A4, slides 16:9, author and last editor "ZIZUZE".
"""
import os
import sys
import zipfile

LANGUES = {
    # langue: (proofing language of the default paragraph style, sheet name)
    "fr": ("fr-FR", "Feuil1"),
    "en": ("en-GB", "Sheet1"),
    "es": ("es-ES", "Hoja1"),
    "de": ("de-DE", "Tabelle1"),
    "it": ("it-IT", "Foglio1"),
}
DATE = "2026-01-01T00:00:00Z"
AUTEUR = "ZIZUZE"
XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

NS_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
R_DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
R_CORE = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
R_APP = R_DOC + "/extended-properties"
R_OFFICE = R_DOC + "/officeDocument"


def types(defauts, surcharges):
    s = XML + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    for ext, typ in defauts:
        s += f'<Default Extension="{ext}" ContentType="{typ}"/>'
    for part, typ in surcharges:
        s += f'<Override PartName="{part}" ContentType="{typ}"/>'
    return s + "</Types>"


def relations(liens):
    s = XML + f'<Relationships xmlns="{NS_REL}">'
    for i, (typ, cible) in enumerate(liens, 1):
        s += f'<Relationship Id="rId{i}" Type="{typ}" Target="{cible}"/>'
    return s + "</Relationships>"


def proprietes_coeur(titre):
    return (XML + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
            'xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            f'<dc:title>{titre}</dc:title><dc:creator>{AUTEUR}</dc:creator>'
            f'<cp:lastModifiedBy>{AUTEUR}</cp:lastModifiedBy><cp:revision>1</cp:revision>'
            f'<dcterms:created xsi:type="dcterms:W3CDTF">{DATE}</dcterms:created>'
            f'<dcterms:modified xsi:type="dcterms:W3CDTF">{DATE}</dcterms:modified>'
            '</cp:coreProperties>')


def proprietes_appli(extra=""):
    return (XML + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" '
            'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">'
            f'<Application>{AUTEUR}</Application><DocSecurity>0</DocSecurity>{extra}'
            '<ScaleCrop>false</ScaleCrop><LinksUpToDate>false</LinksUpToDate>'
            '<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged><AppVersion>16.0000</AppVersion>'
            '</Properties>')


T_CORE = "application/vnd.openxmlformats-package.core-properties+xml"
T_APP = "application/vnd.openxmlformats-officedocument.extended-properties+xml"
T_RELS = "application/vnd.openxmlformats-package.relationships+xml"
T_THEME = "application/vnd.openxmlformats-officedocument.theme+xml"

THEME = (XML + '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="ZIZUZE">'
         '<a:themeElements><a:clrScheme name="ZIZUZE">'
         '<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>'
         '<a:dk2><a:srgbClr val="12132A"/></a:dk2><a:lt2><a:srgbClr val="ECECF1"/></a:lt2>'
         '<a:accent1><a:srgbClr val="5F62F0"/></a:accent1><a:accent2><a:srgbClr val="FF8A3D"/></a:accent2>'
         '<a:accent3><a:srgbClr val="1E9A5A"/></a:accent3><a:accent4><a:srgbClr val="F5B544"/></a:accent4>'
         '<a:accent5><a:srgbClr val="2B6CDF"/></a:accent5><a:accent6><a:srgbClr val="D93A3A"/></a:accent6>'
         '<a:hlink><a:srgbClr val="2B6CDF"/></a:hlink><a:folHlink><a:srgbClr val="7A4FC9"/></a:folHlink>'
         '</a:clrScheme><a:fontScheme name="ZIZUZE">'
         '<a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
         '<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont>'
         '</a:fontScheme><a:fmtScheme name="ZIZUZE"><a:fillStyleLst>'
         '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
         '<a:solidFill><a:schemeClr val="phClr"><a:tint val="60000"/></a:schemeClr></a:solidFill>'
         '<a:solidFill><a:schemeClr val="phClr"><a:shade val="80000"/></a:schemeClr></a:solidFill>'
         '</a:fillStyleLst><a:lnStyleLst>'
         '<a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
         '<a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
         '<a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
         '</a:lnStyleLst><a:effectStyleLst>'
         '<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>'
         '<a:effectStyle><a:effectLst/></a:effectStyle>'
         '</a:effectStyleLst><a:bgFillStyleLst>'
         '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
         '<a:solidFill><a:schemeClr val="phClr"><a:tint val="95000"/></a:schemeClr></a:solidFill>'
         '<a:solidFill><a:schemeClr val="phClr"><a:shade val="90000"/></a:schemeClr></a:solidFill>'
         '</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>')


# ---- Word -------------------------------------------------------------------------------------

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def docx(langue_relecture):
    document = (XML + f'<w:document {W}><w:body><w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr></w:p>'
                '<w:sectPr><w:pgSz w:w="11907" w:h="16839"/>'
                '<w:pgMar w:top="1417" w:right="1417" w:bottom="1417" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/>'
                '<w:cols w:space="708"/><w:docGrid w:linePitch="360"/></w:sectPr></w:body></w:document>')
    styles = (XML + f'<w:styles {W}><w:docDefaults><w:rPrDefault><w:rPr>'
              '<w:rFonts w:asciiTheme="minorHAnsi" w:hAnsiTheme="minorHAnsi" w:eastAsiaTheme="minorHAnsi" w:cstheme="minorBidi"/>'
              '<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="fr-FR" w:eastAsia="en-US" w:bidi="ar-SA"/>'
              '</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr>'
              '</w:pPrDefault></w:docDefaults>'
              '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>'
              f'<w:rPr><w:lang w:val="{langue_relecture}"/></w:rPr></w:style>'
              '<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">'
              '<w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>'
              '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>'
              '<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>'
              '<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/>'
              '<w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>'
              '<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/>'
              '<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style></w:styles>')
    reglages = (XML + f'<w:settings {W}><w:zoom w:percent="100"/><w:defaultTabStop w:val="708"/>'
                '<w:hyphenationZone w:val="425"/><w:characterSpacingControl w:val="doNotCompress"/>'
                '<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/>'
                '</w:compat><w:themeFontLang w:val="fr-FR"/></w:settings>')
    polices = (XML + f'<w:fonts {W}><w:font w:name="Calibri"><w:panose1 w:val="020F0502020204030204"/>'
               '<w:charset w:val="00"/><w:family w:val="swiss"/><w:pitch w:val="variable"/></w:font>'
               '<w:font w:name="Times New Roman"><w:panose1 w:val="02020603050405020304"/><w:charset w:val="00"/>'
               '<w:family w:val="roman"/><w:pitch w:val="variable"/></w:font>'
               '<w:font w:name="Calibri Light"><w:panose1 w:val="020F0302020204030204"/><w:charset w:val="00"/>'
               '<w:family w:val="swiss"/><w:pitch w:val="variable"/></w:font></w:fonts>')
    web = XML + f'<w:webSettings {W}><w:optimizeForBrowser/><w:allowPNG/></w:webSettings>'
    base = "application/vnd.openxmlformats-officedocument.wordprocessingml"
    return [
        ("[Content_Types].xml", types(
            [("rels", T_RELS), ("xml", "application/xml")],
            [("/word/document.xml", base + ".document.main+xml"), ("/word/styles.xml", base + ".styles+xml"),
             ("/word/settings.xml", base + ".settings+xml"), ("/word/webSettings.xml", base + ".webSettings+xml"),
             ("/word/fontTable.xml", base + ".fontTable+xml"), ("/word/theme/theme1.xml", T_THEME),
             ("/docProps/core.xml", T_CORE), ("/docProps/app.xml", T_APP)])),
        ("_rels/.rels", relations([(R_OFFICE, "word/document.xml"), (R_CORE, "docProps/core.xml"),
                                   (R_APP, "docProps/app.xml")])),
        ("word/document.xml", document),
        ("word/_rels/document.xml.rels", relations([
            (R_DOC + "/styles", "styles.xml"), (R_DOC + "/settings", "settings.xml"),
            (R_DOC + "/webSettings", "webSettings.xml"), (R_DOC + "/fontTable", "fontTable.xml"),
            (R_DOC + "/theme", "theme/theme1.xml")])),
        ("word/styles.xml", styles),
        ("word/settings.xml", reglages),
        ("word/webSettings.xml", web),
        ("word/fontTable.xml", polices),
        ("word/theme/theme1.xml", THEME),
        ("docProps/core.xml", proprietes_coeur("")),
        ("docProps/app.xml", proprietes_appli('<Template>Normal.dotm</Template><TotalTime>0</TotalTime>'
                                              '<Pages>1</Pages><Words>0</Words><Characters>0</Characters>'
                                              '<Lines>0</Lines><Paragraphs>0</Paragraphs>')),
    ]


# ---- Excel ------------------------------------------------------------------------------------

S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def xlsx(feuille):
    classeur = (XML + f'<workbook {S}><workbookPr defaultThemeVersion="164011"/>'
                '<bookViews><workbookView xWindow="0" yWindow="0" windowWidth="28800" windowHeight="12300"/></bookViews>'
                f'<sheets><sheet name="{feuille}" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>')
    feuille_xml = (XML + f'<worksheet {S}><dimension ref="A1"/>'
                   '<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>'
                   '<sheetFormatPr defaultRowHeight="15"/><sheetData/>'
                   '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
                   '<pageSetup paperSize="9" orientation="portrait"/></worksheet>')
    styles = (XML + f'<styleSheet {S}>'
              '<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/>'
              '<scheme val="minor"/></font></fonts>'
              '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
              '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
              '<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/>'
              '</styleSheet>')
    base = "application/vnd.openxmlformats-officedocument.spreadsheetml"
    return [
        ("[Content_Types].xml", types(
            [("rels", T_RELS), ("xml", "application/xml")],
            [("/xl/workbook.xml", base + ".sheet.main+xml"), ("/xl/worksheets/sheet1.xml", base + ".worksheet+xml"),
             ("/xl/theme/theme1.xml", T_THEME), ("/xl/styles.xml", base + ".styles+xml"),
             ("/docProps/core.xml", T_CORE), ("/docProps/app.xml", T_APP)])),
        ("_rels/.rels", relations([(R_OFFICE, "xl/workbook.xml"), (R_CORE, "docProps/core.xml"),
                                   (R_APP, "docProps/app.xml")])),
        ("xl/workbook.xml", classeur),
        ("xl/_rels/workbook.xml.rels", relations([
            (R_DOC + "/worksheet", "worksheets/sheet1.xml"), (R_DOC + "/theme", "theme/theme1.xml"),
            (R_DOC + "/styles", "styles.xml")])),
        ("xl/worksheets/sheet1.xml", feuille_xml),
        ("xl/theme/theme1.xml", THEME),
        ("xl/styles.xml", styles),
        ("docProps/core.xml", proprietes_coeur("")),
        ("docProps/app.xml", proprietes_appli(
            '<HeadingPairs><vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>'
            '<vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>'
            f'<TitlesOfParts><vt:vector size="1" baseType="lpstr"><vt:lpstr>{feuille}</vt:lpstr></vt:vector></TitlesOfParts>')),
    ]


# ---- PowerPoint -------------------------------------------------------------------------------

P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
ARBRE_VIDE = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
              '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
              '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>')


def niveaux_texte(taille):
    s = ""
    for n in range(1, 10):
        s += (f'<a:lvl{n}pPr marL="{(n - 1) * 457200}" algn="l" defTabSz="914400" rtl="0" eaLnBrk="1" latinLnBrk="0" hangingPunct="1">'
              f'<a:defRPr sz="{taille}" kern="1200"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill>'
              '<a:latin typeface="+mn-lt"/><a:ea typeface="+mn-ea"/><a:cs typeface="+mn-cs"/></a:defRPr></a:lvl' + f'{n}pPr>')
    return s


def pptx():
    presentation = (XML + f'<p:presentation {P} saveSubsetFonts="1">'
                    '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
                    '<p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
                    '<p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>'
                    f'<p:defaultTextStyle>{niveaux_texte(1800)}</p:defaultTextStyle></p:presentation>')
    maitre = (XML + f'<p:sldMaster {P}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>'
              f'<p:spTree>{ARBRE_VIDE}</p:spTree></p:cSld>'
              '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
              'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
              '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>'
              f'<p:txStyles><p:titleStyle>{niveaux_texte(4400)}</p:titleStyle><p:bodyStyle>{niveaux_texte(2800)}</p:bodyStyle>'
              f'<p:otherStyle>{niveaux_texte(1800)}</p:otherStyle></p:txStyles></p:sldMaster>')
    mise_en_page = (XML + f'<p:sldLayout {P} type="blank" preserve="1"><p:cSld name="Blank">'
                    f'<p:spTree>{ARBRE_VIDE}</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>'
                    '</p:sldLayout>')
    diapo = (XML + f'<p:sld {P}><p:cSld><p:spTree>{ARBRE_VIDE}</p:spTree></p:cSld>'
             '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')
    props = (XML + f'<p:presentationPr {P}/>')
    vues = (XML + f'<p:viewPr {P}><p:normalViewPr><p:restoredLeft sz="15987"/><p:restoredTop sz="94660"/>'
            '</p:normalViewPr><p:gridSpacing cx="72008" cy="72008"/></p:viewPr>')
    tables = (XML + '<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
              'def="{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"/>')
    base = "application/vnd.openxmlformats-officedocument.presentationml"
    return [
        ("[Content_Types].xml", types(
            [("rels", T_RELS), ("xml", "application/xml")],
            [("/ppt/presentation.xml", base + ".presentation.main+xml"),
             ("/ppt/slideMasters/slideMaster1.xml", base + ".slideMaster+xml"),
             ("/ppt/slideLayouts/slideLayout1.xml", base + ".slideLayout+xml"),
             ("/ppt/slides/slide1.xml", base + ".slide+xml"),
             ("/ppt/theme/theme1.xml", T_THEME),
             ("/ppt/presProps.xml", base + ".presProps+xml"), ("/ppt/viewProps.xml", base + ".viewProps+xml"),
             ("/ppt/tableStyles.xml", base + ".tableStyles+xml"),
             ("/docProps/core.xml", T_CORE), ("/docProps/app.xml", T_APP)])),
        ("_rels/.rels", relations([(R_OFFICE, "ppt/presentation.xml"), (R_CORE, "docProps/core.xml"),
                                   (R_APP, "docProps/app.xml")])),
        ("ppt/presentation.xml", presentation),
        ("ppt/_rels/presentation.xml.rels", relations([
            (R_DOC + "/slideMaster", "slideMasters/slideMaster1.xml"), (R_DOC + "/slide", "slides/slide1.xml"),
            (R_DOC + "/presProps", "presProps.xml"), (R_DOC + "/viewProps", "viewProps.xml"),
            (R_DOC + "/theme", "theme/theme1.xml"), (R_DOC + "/tableStyles", "tableStyles.xml")])),
        ("ppt/slideMasters/slideMaster1.xml", maitre),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels", relations([
            (R_DOC + "/slideLayout", "../slideLayouts/slideLayout1.xml"), (R_DOC + "/theme", "../theme/theme1.xml")])),
        ("ppt/slideLayouts/slideLayout1.xml", mise_en_page),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels", relations([
            (R_DOC + "/slideMaster", "../slideMasters/slideMaster1.xml")])),
        ("ppt/slides/slide1.xml", diapo),
        ("ppt/slides/_rels/slide1.xml.rels", relations([(R_DOC + "/slideLayout", "../slideLayouts/slideLayout1.xml")])),
        ("ppt/theme/theme1.xml", THEME),
        ("ppt/presProps.xml", props),
        ("ppt/viewProps.xml", vues),
        ("ppt/tableStyles.xml", tables),
        ("docProps/core.xml", proprietes_coeur("")),
        ("docProps/app.xml", proprietes_appli('<TotalTime>0</TotalTime><Words>0</Words><Paragraphs>0</Paragraphs>'
                                              '<Slides>1</Slides><Notes>0</Notes><HiddenSlides>0</HiddenSlides>'
                                              '<PresentationFormat>Grand écran</PresentationFormat>')),
    ]


def ecrire(chemin, parties):
    os.makedirs(os.path.dirname(chemin), exist_ok=True)
    temporaire = chemin + ".tmp"
    with zipfile.ZipFile(temporaire, "w") as z:
        for nom, texte in parties:
            info = zipfile.ZipInfo(nom, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, texte.encode("utf-8"), compresslevel=9)
    os.replace(temporaire, chemin)


def main():
    shell = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    for langue, (relecture, feuille) in LANGUES.items():
        dossier = os.path.join(shell, "hors-ligne", "modeles", langue)
        ecrire(os.path.join(dossier, "vierge.docx"), docx(relecture))
        ecrire(os.path.join(dossier, "vierge.xlsx"), xlsx(feuille))
        ecrire(os.path.join(dossier, "vierge.pptx"), pptx())
    return 0


if __name__ == "__main__":
    sys.exit(main())
